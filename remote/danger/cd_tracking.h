// Where a sh line stands as its commands run: the folder its cd, pushd,
// chdir and Set-Location commands lead to, the folder the last of them left
// ($OLDPWD), and where CDPATH may send a cd, so that the hard blocks read
// what a later "rm -rf *" or "find . -delete" reaches.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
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
  // The scopes it runs in (SimpleCommand::place) tell whether it may not
  // run: past the end of an if, a case, a loop or a function's body, or
  // of a chain after "&&" or "||" ("[ -d x ] && cd x"), and where a cd
  // may fail before "||" and the line goes on, the line stands in either
  // folder; a subshell's cds end at its ')'; a loop's body starts where
  // its rounds may leave it. `ahead`: the commands after it, for a loop's
  // body (none: each round is read once).
  bool follow(const SimpleCommand& command, bool windows,
              std::span<const SimpleCommand> ahead = {});
  // The line stands in the root, a home folder or a top folder.
  bool at_root_or_home() const { return now_.at; }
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
  // from escapes or expansions.
  void put_together(std::string_view text);
  // The command's change of folder when it makes one.
  bool change_folder(const SimpleCommand& command, bool windows);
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
    bool operator==(const Place&) const = default;
  };
  // Where the line stands.
  struct Standing {
    std::vector<Place> pushed;
    std::optional<std::string> where;
    std::optional<std::string> left;
    bool at = false;
    // A cd went to one of several folders: a later step up may reach any.
    bool unsure = false;
    bool operator==(const Standing&) const = default;
  };
  // Where the line may stand after one of two ways to go: the guarded
  // folder where either is one, read widest.
  static Standing joined(const Standing& a, const Standing& b);
  // A chain of commands linked by "&&" and "||": where the line stands
  // where it may have stopped, and whether its last command was a cd,
  // from where.
  struct Chain {
    std::optional<Standing> stopped;
    // The way it goes now ends (an exit after a cd's "||").
    bool ended = false;
    bool after_cd = false;
    Standing before_cd;
  };
  // A scope open around the commands followed, with where the line stood
  // as it opened, and the chain of commands within it.
  struct Frame {
    CommandPlace::Scope scope;
    Standing opened;
    Chain chain;
    // A loop that runs its body at least once.
    bool runs = false;
  };
  // Closes the scopes the command is not in, links it to the chain it
  // belongs to and opens those it is in; `ahead`: the command and those
  // after it, for a loop's body that runs again.
  void enter(const SimpleCommand& command, std::span<const SimpleCommand> ahead);
  void close_frame();
  // The chain of commands in the innermost scope ends.
  void end_chain();
  // Where a loop's body, from the command that opens it, leaves the line
  // after each round, joined with where it began.
  Standing rounds(std::span<const SimpleCommand> body, size_t depth) const;

  Standing now_;
  std::vector<Frame> frames_ = {Frame{}};
  bool ahead_ = true;
  // The plain words each "for" loop's variable goes over.
  std::map<std::string, std::vector<std::string>> loop_words_;
  // The folders the line's CDPATH values list ("." for an empty entry).
  std::vector<std::string> cdpath_;
  // Beside each: it is the root, a home or a top folder, or cannot be told.
  std::vector<bool> cdpath_near_;
  // A value the reading cannot settle: a cd to a relative name may go anywhere.
  bool cdpath_unknown_ = false;
  // The line may set HOME, PWD or OLDPWD to anything: "~", "$HOME", "$PWD"
  // and "$OLDPWD" may each be the root.
  bool names_unsettled_ = false;
  // What the line assigns its variables, for a cd to one of them (shared
  // by the copies a reading makes).
  std::shared_ptr<const AssignedValues> assigned_;
};

}  // namespace remote::danger
