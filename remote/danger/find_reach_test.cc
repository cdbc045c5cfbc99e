/*
 * Runs find command lines through the shell parser and compares how far their actions reach with
 * tables of expected results. Each row is a whole shell line, so quoting and escapes are read by
 * the parser before find_effects or find_start_folders sees the words. The calls pass the args
 * alone, which leaves the start folder's name unknown and the words judged by their text. The
 * tests share no state and may run in any order.
 */
#include "remote/danger/find_reach.h"

#include <gtest/gtest.h>

#include <ostream>

#include "remote/shell/parse_sh.h"

namespace remote::danger {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FindReach; inside the unnamed namespace below it would not be found, and failures would not show
// these names.
void PrintTo(FindReach reach, std::ostream* out) {
  // Indexed by the enumerator's value, so the order must match FindReach, from kNone at 0 to
  // kEverything at 4. A new enumerator needs its name here too, or the lookup reads past the end.
  constexpr const char* kNames[] = {"none", "selected files", "selected", "every folder",
                                    "everything"};
  *out << kNames[static_cast<int>(reach)];
}

namespace {

using enum FindReach;

// The arguments of the line's find, as the checks read them.
std::vector<std::string> find_args(std::string_view line) {
  // Takes the first command whose program is find; later ones on the line are ignored. The range
  // names a data member directly, so a result returned by value lives through the loop.
  for (const SimpleCommand& c : parse_sh_new(line).commands)
    if (c.program == "find") return c.args;
  // ADD_FAILURE works in a function that returns a value, which FAIL does not. The test is marked
  // failed and goes on with empty args, so a row expecting kNone cannot pass unnoticed.
  ADD_FAILURE() << "no find in " << line;
  return {};
}

// Gives the reach of plain deletion only: for "-exec rm -rf {} +" it would be kNone, since that
// counts as deletes_whole.
FindReach deletes(std::string_view line) {
  return find_effects(find_args(line)).deletes;
}

// Which tests select: a pattern with a literal part, a type other than
// folders or files, a large or exact size, -empty.
TEST(FindReach, TestsThatSelectWhatDeleteReaches) {
  // The size rows turn on find rounding sizes up to whole units. "1M" matches anything from 1 byte
  // to 1 MiB, so it selects nothing, while "3M" takes only files above 2 and up to 3 MiB. "-1"
  // leaves only empty files, but "-2k" still takes all up to 1 KiB. "+1023k" stays just under the
  // 1 MiB limit that "+1M" meets. A selecting size alone gives kEveryFolder; adding -type f drops
  // the folders, and adding a name test narrows them to kSelected.
  const std::pair<const char*, FindReach> cases[] = {
      {"find d -delete", kEverything},
      {"find d -name '*.pyc' -delete", kSelected},
      {"find d -iname Makefile -delete", kSelected},
      {"find d -name '\\*' -delete", kSelected},  // an escaped star is itself
      {"find d -name '.*' -delete", kEverything},
      {"find d -name '*.*' -delete", kEverything},
      {"find d -name '[a-z]*' -delete", kEverything},
      {"find d -path '*/build/*.o' -delete", kSelected},
      {"find d -path '*/node_modules/*' -delete", kEverything},
      {"find d -path '*/bob*' -delete", kEverything},
      {"find d -regex '.*\\.pyc' -delete", kSelected},
      {"find d -regex '.*/bob.*' -delete", kEverything},
      {"find d -regex '.*x?' -delete", kEverything},
      {"find d -regex '.*\\.\\(c\\|h\\)' -delete", kSelected},
      {"find d -regex '.*\\.\\(c\\|.*\\)' -delete", kEverything},
      {"find d -lname '/opt/*' -delete", kSelectedFiles},
      {"find d -type l -delete", kSelectedFiles},
      {"find d -type f -delete", kEverything},
      {"find d -type d -delete", kEverything},
      {"find d -type f,d -name '*.o' -delete", kSelected},
      {"find d -type f -name '*.o' -delete", kSelectedFiles},
      {"find d -size +1M -delete", kEveryFolder},
      {"find d -size +1023k -delete", kEverything},
      {"find d -size +0 -delete", kEverything},
      {"find d -size -1 -delete", kEveryFolder},
      {"find d -size -2k -delete", kEverything},
      {"find d -size 1M -delete", kEverything},
      {"find d -size 1k -delete", kEveryFolder},
      {"find d -size 3M -delete", kEveryFolder},
      {"find d -size 4k -type f -delete", kSelectedFiles},
      {"find d -size 4k -name '*.o' -delete", kSelected},
      {"find d -name '*.[oa]' -delete", kSelected},
      {"find d -iname '*.[jJ][pP][gG]' -delete", kSelected},
      {"find d -name '*.[a-e]' -delete", kEverything},
      {"find d -name '*.[.o]' -delete", kEverything},
      {"find d -empty -delete", kSelected},
      {"find d -newer f -delete", kEverything},
      {"find d -user bob -delete", kEverything},
      {"find d -perm -u+w -delete", kEverything},
      {"find d -maxdepth 1 -mindepth 1 -delete", kEverything},
  };
  // Streaming the line names the failing row, and EXPECT lets the remaining rows run.
  for (const auto& [line, reach] : cases) EXPECT_EQ(deletes(line), reach) << line;
}

// The operators as find evaluates them: what reaches -delete after -o is
// what the alternatives before it left, after ! what the test does not
// select, after "," everything.
TEST(FindReach, OperatorsDecideWhatReachesAnAction) {
  // "And" binds tighter than -o, so in "-name a -o -name b -delete" only entries named b reach the
  // deletion. Where nothing can reach it, as after "-true -o", the expected value is
  // kSelectedFiles: kNone is for lines that name no such deletion.
  const std::pair<const char*, FindReach> cases[] = {
      {"find d -name a -o -name b -delete", kSelected},
      {"find d \\( -name a -o -name b \\) -delete", kSelected},
      {"find d -name a -o -true -delete", kEverything},
      {"find d \\( -name a -o -true \\) -delete", kEverything},
      {"find d \\( -name a -or -size +0 \\) -and -delete", kEverything},
      {"find d ! -name a -delete", kEverything},
      {"find d -not -type d -delete", kEverything},
      {"find d ! ! -name a -delete", kSelected},
      {"find d ! -regex '.*' -delete", kSelectedFiles},  // matches nothing
      {"find d -name x -prune -o -delete", kEverything},
      {"find d -false -o -delete", kEverything},
      {"find d -true -o -delete", kSelectedFiles},  // never reached
      {"find d -name a , -delete", kEverything},
      {"find d -name a -delete , -name b -delete", kSelected},
      {"find d -name a -print -o -delete", kEverything},
  };
  for (const auto& [line, reach] : cases) EXPECT_EQ(deletes(line), reach) << line;
}

// What find deletes through the commands it runs, and what it writes out:
// the paths of its selection, or output a deletion cannot be judged by.
TEST(FindReach, CommandsItRunsAndWhatItPrints) {
  struct Row {
    const char* line;
    // An rm with -r counts under deletes_whole and leaves deletes at kNone. "{}/.." and a script
    // with its own target give kEverything despite the name test, because what they remove is not
    // the selected entry. Any action but -prune suppresses the implied -print, hence kNone for
    // prints in the -delete rows.
    FindReach deletes, deletes_whole, prints;
    // Expected in prints_other. It can be set beside prints, as in the last row, where grep runs
    // and -print follows.
    bool other;
  } rows[] = {
      {"find d", kNone, kNone, kEverything, false},
      {"find d -name '*.o'", kNone, kNone, kSelected, false},
      {"find d -name '*.o' -type f", kNone, kNone, kSelectedFiles, false},
      {"find d -name x -prune -o -print0", kNone, kNone, kEverything, false},
      {"find d -name '*.o' -fprint /dev/stdout", kNone, kNone, kSelected, false},
      {"find d -name '*.o' -delete", kSelected, kNone, kNone, false},
      {"find d -name '*.o' -printf '%p\\n'", kNone, kNone, kSelected, false},
      {"find d -name '*.o' -printf '%h\\n'", kNone, kNone, kNone, true},
      {"find d -name '*.o' -ls", kNone, kNone, kNone, true},
      {"find d -name '*.o' -exec dirname {} \\;", kNone, kNone, kNone, true},
      {"find d -name '*.o' -exec rm -f {} +", kSelected, kNone, kNone, false},
      {"find d -name '*.o' -exec sudo /bin/rm {} +", kSelected, kNone, kNone, false},
      {"find d -name '*.o' -execdir rmdir {} \\;", kSelected, kNone, kNone, false},
      {"find d -name '*.o' -exec rm -rf {} +", kNone, kSelected, kNone, false},
      {"find d -type f -exec rm -rf {} +", kNone, kEverything, kNone, false},
      {"find d -type f -name '*.o' -ok rm -r {} \\;", kNone, kSelectedFiles, kNone, false},
      {"find d -type f -name '*.o' -exec rm -rf {}/.. \\;", kNone, kEverything, kNone, false},
      {"find d -name '*.o' -exec sh -c 'rm -rf x' \\;", kNone, kEverything, kNone, false},
      {"find d -name '*.o' -exec grep -q x {} + -print", kNone, kNone, kSelected, true},
  };
  for (const Row& r : rows) {
    const FindEffects e = find_effects(find_args(r.line));
    EXPECT_EQ(e.deletes, r.deletes) << r.line;
    EXPECT_EQ(e.deletes_whole, r.deletes_whole) << r.line;
    EXPECT_EQ(e.prints, r.prints) << r.line;
    EXPECT_EQ(e.prints_other, r.other) << r.line;
  }
}

// Words the shell may still split or fill in, and expressions find would
// read otherwise or not at all, are not judged: each action they name
// reaches everything.
TEST(FindReach, ExpressionsThatCannotBeReadReachEverything) {
  std::string nested = "find d";
  // An even number of negations cancels out, so if this were read through, "-name x" would give
  // kSelected, as "! ! -name a" does above. Expecting kEverything therefore shows that nesting
  // this deep is treated as unreadable.
  for (int i = 0; i < 100; ++i) nested += " !";
  // Holds std::string rather than const char* because the last row is built at run time and must
  // own its text. In the "?" row the shell may put a file named ";" there, which ends the first
  // -exec early and lets rm run on every entry.
  const std::pair<std::string, FindReach> cases[] = {
      {"find d -name \"$P\" -delete", kEverything},
      {"find d -name x $OP -true -delete", kEverything},
      {"find d -name '*.{c,h}' -delete", kEverything},
      {"find d -name x -[o] -true -delete", kEverything},
      {"find d -name x -o -tru? -delete", kEverything},
      {"find d -exec false {} ? -o -exec rm {} \\;", kEverything},
      {"find d -name '*.o' -exec sh -c 'rm \"$1\"' _ {} \\;", kEverything},
      {"find d \\( -name x -delete", kEverything},
      {"find d -name x \\) -delete", kEverything},
      {"find d -name x -frobnicate -delete", kEverything},
      {"find d -name '*.o' -exec ls {}", kNone},
      {"find d -name", kNone},
      // A search that deletes nothing deletes nothing however it is read.
      {"find d -name \"*.$ext\"", kNone},
      {nested + " -name x -delete", kEverything},
  };
  for (const auto& [line, reach] : cases) {
    const FindEffects e = find_effects(find_args(line));
    EXPECT_EQ(e.deletes, reach) << line;
    // Must hold even for rows that name only -delete, since a misread line might print anything.
    // Only the deletion depends on being named: "find d -name" still gives kNone above.
    EXPECT_EQ(e.prints, kEverything) << line;
    EXPECT_TRUE(e.prints_other) << line;
  }
  // $HOME stands for one folder.
  EXPECT_EQ(deletes("find $HOME \"${HOME}/x\" -name '*.o' -delete"), kSelected);
}

// Start folders are compared as written, in order, with "~" left unexpanded. "-D" uses up the next
// word, so "tree" is not a folder, while "-O3" carries its value itself. "!" already begins the
// expression, which leaves "." as the start.
TEST(FindReach, StartFoldersAfterTheLeadingOptions) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"find -L ~ x -name y", {"~", "x"}}, {"find -O3 -D tree -H ~", {"~"}},
      {"find -- ~ -delete", {"~"}},        {"find -xE -f ~ /tmp -name x", {"~", "/tmp"}},
      {"find ! -name x", {"."}},           {"find ~ \\( -name x \\)", {"~"}},
  };
  for (const auto& [line, starts] : cases)
    EXPECT_EQ(find_start_folders(find_args(line)), starts) << line;
}

}  // namespace
}  // namespace remote::danger
