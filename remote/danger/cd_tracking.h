// Where a sh line stands as its commands run: the folder its cd, pushd,
// chdir and Set-Location commands lead to, the folder the last of them left
// ($OLDPWD), and where CDPATH may send a cd, so that the hard blocks read
// what a later "rm -rf *" or "find . -delete" reaches.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"
#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

// The folder that a line's cd, pushd, popd, chdir and Set-Location commands
// lead to, as far as their words tell ("cd ~; cd .." is above the home
// folder; a popd goes back where its pushd left),
// and the one the last of them left ($OLDPWD), for the commands after them
// that act on "." or "*". Where the line sets CDPATH, a cd to a plain
// relative name may land below each folder the value lists; one the value
// cannot settle (an expansion, a pattern), or a name that is not plain, may
// send it anywhere. A piece of its target that may be any text may be empty
// too: "cd ~/$X" may go home, "cd $X/" to the root.
class Whereabouts {
 public:
  Whereabouts() = default;
  // For the sh line `text`: the folders its CDPATH may list. `scripts`, the
  // scripts it hands other shells, when its reading is at hand (otherwise
  // the line is read for them).
  explicit Whereabouts(std::string_view text, const std::vector<ShellScript>* scripts = nullptr);
  // Follows the command when it changes folder; false for any other.
  bool follow(const SimpleCommand& command, bool windows);
  // The line stands in the root, a home folder or a top folder.
  bool at_root_or_home() const { return at_; }
  // A relative path, or one that begins with $PWD, as from the folder the
  // line stands in, when known; one that begins with $OLDPWD, as from the
  // folder left.
  std::string from_here(const std::string& path) const;
  // A deletion (rm, rmdir, rsync) or a find with the relative paths it
  // names (find: its start folders) read as from the folder the line
  // stands in; nothing when that is not known or no path changes.
  std::optional<SimpleCommand> relocated(const SimpleCommand& command) const;

 private:
  // Reads the line or script `text` for variable names it puts together
  // from escapes or expansions; `count` counts the mentions of CDPATH.
  void put_together(std::string_view text, const std::function<size_t(std::string_view)>& count);
  // A cd to the target, which is not "-".
  void go(const std::string& target, bool windows);
  // What a cd to a word of these forms (read as `text`) reaches with each
  // piece that may be any text left empty ("~/$X" is the home, "$X/" the
  // root), or in a form the text does not show, when that is the root, a
  // home or a top folder, or (empty: the cd stays) the line stands in one;
  // nothing otherwise.
  std::optional<std::string> emptied_target(const WordForms& forms, const std::string& text) const;

  // Where the line stood before a pushd, for the popd after it.
  struct Place {
    std::optional<std::string> where;
    bool at = false;
    bool unsure = false;
  };
  std::vector<Place> pushed_;
  std::optional<std::string> where_;
  std::optional<std::string> left_;
  bool at_ = false;
  // The folders the line's CDPATH values list ("." for an empty entry).
  std::vector<std::string> cdpath_;
  // Beside each: it is the root, a home or a top folder, or cannot be told.
  std::vector<bool> cdpath_near_;
  // A value the reading cannot settle: a cd to a relative name may go anywhere.
  bool cdpath_unknown_ = false;
  // The line may set HOME, PWD or OLDPWD to anything: "~", "$HOME", "$PWD"
  // and "$OLDPWD" may each be the root.
  bool names_unsettled_ = false;
  // A cd went to one of several folders: a later step up may reach any.
  bool unsure_ = false;
  // What the line assigns its variables, for a cd to one of them (shared
  // by the copies a reading makes).
  std::shared_ptr<const AssignedValues> assigned_;
};

}  // namespace remote::danger
