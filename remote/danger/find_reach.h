// Which entries of its walk a find command deletes or writes out, read from
// its expression as find evaluates it (operators, precedence, parentheses,
// the -print find adds when the expression has no action).
//
//   find_start_folders(args)  the folders it starts from: its words after the
//       leading options (-H, -L, -P, -D x, -O3, ...) up to the first
//       expression word; "." when there are none
//   find_effects(args, start)  how widely the entries reach each kind of
//       action, and whether what deletes folders whole, or the paths it
//       writes out, may take the start folder itself (told by what is known
//       of its name); an expression
//       that cannot be read (a word that the shell may still split or expand
//       into other words, an unknown primary or regex dialect, a parenthesis
//       or a bracket left open, an -exec without its end) counts as reaching
//       every entry with each action it names; `pieces` tells beside the
//       args what the shell reader knows each may become
//       (SimpleCommand::pieces; where not known, the text is read)
//
// A test selects some entries when it cannot match (nearly) every one: a
// name pattern with a literal character or a bracket of a few (not only
// '*', '?', wider brackets and dots), a path pattern with one after its
// last '*' or a hidden folder on the way ("*/.cache/*"), a regex with one
// after its last repetition in each of its alternatives, read in the
// dialect -regextype names (any dialect named on the line must agree), a
// type that is not a folder or a regular file, -empty. A size above 1 MiB
// or an exact size selects among files only: every folder has the same
// size on most file systems, so it takes every folder. Negations,
// alternatives and anything else select nothing (every time test, -user,
// -perm, a size below N, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/shell/word_reading.h"

namespace remote::danger {

// How far the entries of the walk reach an action, from least to most.
enum class FindReach : uint8_t {
  kNone,           // no entry
  kSelectedFiles,  // entries its tests select, never a folder
  kSelected,       // entries its tests select, folders among them
  kEveryFolder,    // entries its tests select, and every folder
  kEverything,     // every entry, the start folders included
};

struct FindEffects {
  // -delete, or a command run for each entry that deletes without taking
  // folders whole (rm, rmdir, unlink, shred).
  FindReach deletes = FindReach::kNone;
  // A command run for each entry that deletes folders with their content
  // (rm -r, or an rm given more than the entry's path).
  FindReach deletes_whole = FindReach::kNone;
  // Entries whose paths it writes out (-print, -print0, -fprint, a -printf
  // of the path, the -print it adds itself).
  FindReach prints = FindReach::kNone;
  // Output that is not the paths of what it selects: -ls, another -printf,
  // what a command it runs writes.
  bool prints_other = false;
  // What deletes folders whole may be given the start folder itself.
  bool whole_takes_start = false;
  // The paths it writes out may hold the start folder itself.
  bool prints_start = false;
};

// What is known of the start folder's name, which find tests like that of
// any entry: the name itself, or only that it is a home folder, named after
// a login name (which begins with a letter or a digit), or nothing.
struct StartFolder {
  std::optional<std::string> name;
  bool home = false;

  bool operator==(const StartFolder&) const = default;
};

std::vector<std::string> find_start_folders(const std::vector<std::string>& args);
FindEffects find_effects(const std::vector<std::string>& args, const StartFolder& start = {},
                         const std::vector<WordForms>& pieces = {});

}  // namespace remote::danger
