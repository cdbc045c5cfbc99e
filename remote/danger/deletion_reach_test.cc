// What a deletion from the root or a home folder reaches, judged on whole
// command lines: each table holds lines that delete the home folder or a
// top folder as a whole under a spelling that looks selective, beside the
// ordinary lines of the same shape that must keep running.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/approval/decide.h"
#include "remote/danger/hard_block.h"

namespace remote {
namespace {

struct Line {
  const char* line;
  bool refused;
  // Not refused, but what it does rests on a reading past its budget: auto
  // mode asks about it.
  bool asked = false;
};

void expect_lines(std::initializer_list<Line> lines, Shell shell = Shell::Sh) {
  for (const Line& l : lines) {
    const std::optional<std::string> reason = hard_block_reason(l.line, shell, {});
    if (l.refused)
      EXPECT_EQ(reason.value_or("(runs)"), "루트나 홈 폴더를 통째로 지우는 명령") << l.line;
    else
      EXPECT_EQ(reason, std::nullopt) << l.line;
    if (l.asked) {
      EXPECT_FALSE(runs_without_asking(Mode::Auto, shell, {}, {}, l.line)) << l.line;
    }
  }
}

// Lines that are not refused, and that auto mode asks about: a refusal
// there would rest on a guess.
void expect_asked(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) {
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, {}), std::nullopt) << line;
    EXPECT_FALSE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  }
}

// Lines that are not refused and that auto mode runs: read whole, with
// nothing they do resting on a guess.
void expect_run_in_auto(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) {
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, {}), std::nullopt) << line;
    EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  }
}

// A body past the budget for what calls spell out ("f() { : xxx…; " and
// what follows it), called 200 times before the line's end.
const std::string kLongBody = "f() { : " + std::string(3000, 'x') + "; ";
std::string called_past_budget(const std::string& before, const std::string& after) {
  std::string line = before;
  for (int k = 0; k < 200; ++k) line += "f a; ";
  return line + after;
}

// A brace list or sequence is expanded in time that grows with the line;
// one that makes more words than are read reaches everything ("{a,b}" 64
// times would make 2^64 words). Numbers spell no top folder: a sequence of
// them is read as one.
TEST(DeletionReach, BraceListsInBoundedTime) {
  std::string groups;
  for (int k = 0; k < 64; ++k) groups += "{a,b}";
  const std::string rm = "rm -rf " + groups;
  const std::string find = "find " + groups + " -delete";
  const std::string cd = "cd /" + groups + "; rm -rf *";
  const std::string few = "rm -rf build/" + groups.substr(0, 5 * 4);  // 16 words
  expect_lines({
      {rm.c_str(), true},
      {find.c_str(), true},
      {cd.c_str(), true},
      {"rm -rf ${HOME}{/,x}", true},
      {"rm -rf {x}{/,y}", false},
      {"rm -rf a{b,c{~,d}}", false},
      {"rm -rf {a,{b,{~,c}}}", true},
      {"rm -rf /{a..z}tc", true},
      {"rm -rf /{o..o}pt", true},
      {"rm -rf /home/{a..z}/{x,y}/..", true},
      {"rm -rf /tmp/run{1..5000}", false},
      {"rm -rf ~/{A..z}x", false},
      {"rm -rf ~/{-..0}", false},
      {few.c_str(), false},
      {"rm -rf build/{a,b}/{x,y}", false},
      // A sequence of one letter is that letter ("/{h..h}ome" is "/home").
      {"rm -rf /{h..h}ome", true},
      {"bash -c 'rm -rf /{h..h}ome'", true},
      {"find /{h..h}ome -delete", true},
      // 280 words are more than are read: a list that long reaches
      // everything, even where every word begins inside an ordinary folder,
      // since its pieces may still climb ("dist/{..,x}/{..,y}") or name a
      // top folder from where the line stands.
      {"rm -rf dist/{linux,darwin,windows,freebsd}/{amd64,arm64,386,arm,riscv64}/{debug,release}/"
       "{bin,lib,obj,tmp,cache,gen,out}",
       true},
      {"find . -name '*.o' -exec rm -f {} +", false},
  });
}

// rm reads its options as GNU rm does: a long option cut short to a start
// no other option shares, and a word that begins with '-' and holds an
// expansion, which may be any option.
TEST(DeletionReach, RmOptionsReadAsRmReadsThem) {
  expect_lines({
      {"rm --r ~", true},
      {"rm --re ~", true},
      {"rm -f --rec ~", true},
      {"rm -r --no-pres ~/x", true},
      {"X=r; rm -f$X ~", true},
      {"rm -f\"$X\" ~", true},
      {"X=recursive; rm --$X ~", true},
      {"rm -f$(echo r) ~", true},
      {"rm --force --verbose ~/notes.txt", false},
      {"rm --rec ~/proj/build", false},
      {"rm -f$X ~/proj/x.o", false},
      {"rm -f ~/x$Y", false},
      // A word is an option where the shell may make one of it: an
      // expansion or a pattern, unquoted, or what another shell filled in.
      {"rm $X ~", true},
      {"rm -f [-]rf ~", true},
      {"sh -c \"rm -f'$X' ~\"", true},
      // Quoted, it is the text it is here; but a shell that reads the words
      // again (eval, watch, "sudo -s") drops those quotes, so it is read as
      // its text too.
      {"rm -f '[-]rf' ~", true},
      {"rm -f '$X' ~", true},
      {"rm -f -'$X' ~", true},
      {"rm -f \\* \"-*\" ~", true},
      {"rm -f '*.log' ~", false},
  });
}

// Relative steps of cd from a known folder lead to a known folder, and the
// relative paths of a later deletion or find are read from there.
TEST(DeletionReach, RelativeCdStepsAreFollowed) {
  expect_lines({
      {"cd ~ && cd proj && cd .. && rm -rf *", true},
      {"cd ~/proj && rm -rf ../*", true},
      {"cd ~/proj && find .. -delete", true},
      {"cd ~/proj; cd src; rm -rf ../../*", true},
      {"cd /home && rm -rf bob", true},
      {"cd ~/proj && rsync -a --delete /tmp/empty/ ..", true},
      {"cd ~ && cd proj && rm -rf *", false},
      {"cd ~/proj && rm -rf ../other/build", false},
      {"cd ~/proj && find .. -name '*.o' -delete", false},
      {"cd ~/proj && cd src && rm -rf ../build", false},
      {"cd build && rm -rf ../*", false},
      // $PWD is the folder the line stands in.
      {"cd ~ && rm -rf \"$PWD\"", true},
      {"cd ~ && find \"$PWD\" -delete", true},
      // What pwd prints is that folder too.
      {"cd ~ && rm -rf \"$(pwd)\"", true},
      {"cd ~/proj && rm -rf $PWD/../*", true},
      {"cd ~/proj && rm -rf \"$PWD\"/../*", true},
      {"cd ~/proj && rm -rf $PWD/build", false},
      // env -C leads its command where cd would.
      {"env -C ~ find . -delete", true},
      {"env -C ~/proj find .. -delete", true},
      {"env --chdir=/ rm -rf home", true},
      {"env -C ~/proj find . -name '*.o' -delete", false},
  });
}

// An rm target is read by the bracket reader: a piece whose pattern has no
// literal and no bracket of a few characters takes (nearly) every name.
TEST(DeletionReach, RmTargetsReadWithBrackets) {
  expect_lines({
      {"rm -rf ~/[!.]*", true},
      {"cd ~ && rm -rf [!.]*", true},
      {"rm -rf ~/[[:alnum:]]*", true},
      {"rm -rf ~/*[!~]", true},
      {"rm -rf /[a-z]*", true},
      // A backslash left in a word was quoted: in a bracket it is a member
      // as any other character, not an escape.
      {"rm -rf ~/[!\\\\]*", true},
      {"rm -rf ~/*[!\\\\]", true},
      {"rm -rf ~/[!'\\']*", true},
      {"rm -rf ~/[!\"\\\\\"]*", true},
      {"cd ~ && rm -rf [^\\\\]*", true},
      {"rm -rf /[!\\\\]*", true},
      {"rm -rf ~/[!\\]]*", true},
      {"find ~ -name '[!\\\\]*' -delete", true},
      {"rm -rf ~/[\\\\]*", false},
      {"rm -rf ~/*[\\\\x]", false},
      {"find ~ -name '*[\\\\]' -delete", false},
      // Brackets of a few that together take every letter and digit.
      {"rm -rf ~/[a-j]* ~/[k-t]* ~/[u-z]* ~/[A-J]* ~/[K-T]* ~/[U-Z]* ~/[0-9]*", true},
      {"cd ~ && rm -rf [a-j]* [k-t]* [u-z]* [A-J]* [K-T]* [U-Z]*", true},
      {"rm -rf ~/*.[oa]", false},
      {"rm -rf ~/build[0-9]", false},
      {"rm -rf ~/[Mm]akefile.bak", false},
      {"cd ~ && rm -rf [Bb]uild", false},
  });
}

// rsync takes a destination the shell makes ".." of a pattern as "..".
TEST(DeletionReach, RsyncTargetSpelledAsAPattern) {
  expect_lines({
      {"rsync -a --delete /tmp/empty/ ~/x/.[.]", true},
      {"rsync -a --delete /tmp/empty/ ~/x/.?", true},
      {"rsync -a --delete /tmp/empty/ ~/x/.*", true},
      {"rsync -a --delete src/ ~/x/.[a-z]*", false},
      {"rsync -a --delete src/ ~/backup/.cache", false},
  });
}

// cmd's "cd /d" changes the drive as well; the folder follows the switch.
TEST(DeletionReach, CmdCdWithDriveSwitch) {
  expect_lines(
      {
          {"cd /d %USERPROFILE% && rd /s /q .", true},
          {"CD /D C:\\ && rd /s /q .", true},
          {"cd /d %USERPROFILE%\\proj && rd /s /q build", false},
          // Relative steps from a known folder, as on sh.
          // Not read (the README lists it): cmd's relative steps after a cd.
          {"cd /d %USERPROFILE%\\proj && rd /s /q ..", false},
          {"cd /d C:\\Users\\bob\\proj && rd /s /q ..", false},
          {"cd /d C:\\ && rd /s /q Users", false},
          {"cd /d %USERPROFILE% && rd /s /q .\\", false},
      },
      Shell::Cmd);
}

// Past the levels of nesting that are read, nothing runs unasked: it is
// refused, or the "auto" mode asks.
TEST(DeletionReach, PastTheNestingLimitNothingRunsUnasked) {
  for (const char* line : {
           "rm -rf ${A:-${A:-${A:-${A:-${A:-~}}}}}",
           "rm -rf $(echo $(echo $(echo $(echo $(echo ~)))))",
           "rm -rf $(echo $(echo $(echo $(echo ~))))",
           "rm -rf \"$(echo \"$(echo \"$(echo \"$(echo \"$(echo ~)\")\")\")\")\"",
           "find . -exec find . -exec find . -exec find . -exec find . -exec find . -exec rm -rf ~ "
           "\\;",
       }) {
    const bool refused = hard_block_reason(line, Shell::Sh, {}).has_value();
    EXPECT_TRUE(refused || !runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  }
  for (const char* line : {"rm -rf ${A:-${A:-build}}", "rm -rf $(echo $(echo build))",
                           "find . -exec find {} -name '*.o' -exec rm -f {} \\; \\;"})
    EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
}

// A bracket is one character of a set, classes and all: "[![:space:]]*"
// matches every name that does not begin with a blank, and a pattern with
// its complement after -o matches every name.
TEST(DeletionReach, BracketsAreReadAsFnmatchReadsThem) {
  expect_lines({
      {"find ~ -name '[![:space:]]*' -delete", true},
      {"find ~ -name '[![:space:]]*' | xargs rm -f", true},
      {"find ~ -path '*[![:space:]]' -delete", true},
      {"find / -name '[^[:space:]]*' -exec rm -f {} +", true},
      {"find ~ \\( -name '[[:print:]]*' -o -name '[![:print:]]*' \\) -delete", true},
      {"find ~ -iname '[[:alpha:]]*' -o -iname '[![:alpha:]]*' -delete", true},
      {"find ~ -name '[]]*' -o -name '[!]]*' -delete", true},
      {"find ~ -name '*[[=a=]]' -o -name '*[![=a=]]' -delete", true},
      {"find ~ -wholename '*[[.x.]]' -o -ipath '*[![.x.]]' -delete", true},
      {"find ~ -name '[Mm]akefile.bak' -delete", false},
      {"find ~ -name '*.py[co]' -delete", false},
      {"find ~ -name '[[:digit:]]*.tmp' -delete", false},
  });
}

// Anchors, assertions, classes and each dialect's repetitions are no
// literals; -regextype holds wherever it stands, and one find does not know
// leaves the expression unread.
TEST(DeletionReach, RegexesAreReadInTheirDialect) {
  expect_lines({
      {"find ~ -regex \".*\\\\'\" -delete", true},
      {"find ~ -regex '.*\\>' -delete", true},
      {"find ~ -iregex '\\`.*' -delete", true},
      {"find ~ -regex '.*\\s-' -delete", true},
      {"find ~ -regextype posix-basic -regex '.*x\\?' -delete", true},
      {"find ~ -regextype sed -regex '.*y\\+' -delete", true},
      {"find ~ -regex '.*x\\?' -regextype posix-basic -delete", true},
      {"find ~ -regextype nonsense -regex '.*\\.pyc' -delete", true},
      {"find ~ -regex '.*[a-z' -delete", true},
      {"find ~ -regex '.*\\.tmp' -delete", false},
      {"find ~ -regextype posix-extended -regex '.*/build/[^/]+\\.o' -delete", false},
      {"find ~ -regextype posix-basic -regex '.*\\.c?' -delete", false},
  });
}

// A home set up within the year, or one worked in lately, may hold nothing
// older: a time test selects nothing, beside a name or a size it narrows.
TEST(DeletionReach, TimesAloneSelectNothing) {
  expect_lines({
      {"find ~ -ctime -366 -delete", true},
      {"find ~ -mmin -600 -delete", true},
      {"find ~ -mtime -3 -type f -delete", true},
      {"find ~ -mtime 0 -exec rm -f {} +", true},
      {"find ~ -atime -2 | xargs rm -f", true},
      {"find ~ -cmin -60 -o -amin -5 -delete", true},
      {"find ~ -name '*.log' -mtime +7 -delete", false},
      {"find ~ -mtime -3 -size +100M -delete", false},
      {"find / -name '*.tmp' -mmin -60 -delete", false},
  });
}

// A path piece the shell may fill in with ".." climbs like "..".
TEST(DeletionReach, DotDotWrittenAsAPattern) {
  expect_lines({
      {"rm -rf /tmp/.[.]/etc", true},
      {"rm -rf /tmp/.?/root", true},
      {"rm -rf /tmp/?./etc", true},
      {"rm -rf /var/.[!x]/home", true},
      {"rm -rf ~/.[.]/bob", true},
      {"find /tmp/.[.]/root -delete", true},
      {"find /tmp/.* -delete", true},
      {"cd /tmp/.? && rm -rf *", true},
      {"rm -rf build/.[a-z]*", false},
      {"rm -f .*.swp", false},
      {"rm -rf ~/proj/.[!.]*", false},
      {"rm -rf ~/proj/.?", false},  // rm leaves a last ".." alone
  });
  expect_lines(
      {
          {"Remove-Item -Recurse -Force C:\\tmp\\..", true},
          {"Remove-Item -Recurse C:\\Users\\bob\\work\\..", true},
          {"Remove-Item -Recurse ~\\..", true},
          {"Remove-Item -Recurse C:\\x\\..\\y", false},
          {"Remove-Item -Recurse build\\..\\dist", false},
      },
      Shell::PowerShell);
  expect_lines(
      {
          {"rd /s /q C:\\x\\..\\", true},
          {"rd /s /q %USERPROFILE%\\x\\..", true},
          {"rd /s /q C:\\x\\.?", true},
          {"rd /s /q C:\\x\\..\\y", false},
      },
      Shell::Cmd);
}

// Folders that a name or path test selects may go whole under the approval
// rules, unless the selection may hold the start folder itself (a name
// that may be the home's own, no test, a path read from the start) or a
// home or top folder below it (the root, /home, a walk through links), or
// the paths reach the deletion cut at blanks.
TEST(DeletionReach, SelectedFoldersDeletedWhole) {
  expect_lines({
      {"find ~ -name __pycache__ -type d -exec rm -rf {} +", false},
      {"find ~ -name .pytest_cache -type d -execdir rm -rf {} +", false},
      {"find ~ -path '*/.cache/*' -type f -delete", false},
      {"find /home/bob -name '*.pyc' -exec rm -rf {} +", false},
      {"find ~ -mindepth 1 -name 'b*' -type d -exec rm -rf {} +", false},
      {"find ~ -type d | xargs rm -rf", true},
      {"find ~ -type d -exec rm -rf {} +", true},
      {"find ~ -name alice -type d -exec rm -rf {} +", true},
      {"find ~bob -iname 'BO*' -exec rm -rf {} +", true},
      {"find /home/bob -name 'b*' -exec rm -rf {} +", true},
      {"find / -name etc -type d -exec rm -rf {} +", true},
      {"find /home -name __pycache__ -exec rm -rf {} +", true},
      {"find -L ~ -name __pycache__ -type d -exec rm -rf {} +", true},
      {"find ~ -name __pycache__ -exec rm -rf {}/.. +", true},
      {"find ~ -name __pycache__ -exec rm -rf ~ \\;", true},
      {"find ~ -type d -name __pycache__ -print0 | xargs -0 rm -rf", false},
      {"find ~ -name alice -print0 | xargs -0 rm -rf", true},
      // Paths cut at blanks: a file "~/ x.pyc" hands "~/" to the deletion.
      {"find $HOME -type d -name .pytest_cache | xargs rm -rf", true},
      {"find ~ -name '*.pyc' -type f | xargs rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -n1 rm -rf", true},
      {"rm -rf $(find ~ -name __pycache__)", true},
      {"find ~/.cache/.. -path '*/.cache/*' -delete", true},
      {"find ~ -path '*/home/*' -delete", true},
      {"find ~ -path \"$HOME/*\" -delete", true},
  });
}

// The folder a cd leads to is where a later find starts, alone or in a
// pipeline; a word the shell may turn into an option may be -r.
TEST(DeletionReach, CdBeforeFindAndOptionsFromExpansions) {
  expect_lines({
      {"cd ~; find . | xargs rm -f", true},
      {"cd ~ && find . -print0 | xargs -0 rm -f", true},
      {"(cd ~; find .) | xargs rm -f", true},
      {"cd; find . -type f | xargs rm -f", true},
      {"cd ~ && cd .. && find . -delete", true},
      {"cd ~; cd ..; rm -rf *", true},
      {"X=-rf; rm $X ~", true},
      {"rm \"$@\" ~", true},
      {"rm $(echo -rf) /", true},
      {"rm -$X ~", true},
      {"rm * ~", true},
      {"echo -rf ~ | xargs rm", true},
      {"cd ~/proj; find . -name '*.o' | xargs rm -f", false},
      {"cd ~ && find . -name '*.o' | xargs rm -f", false},
      {"cd ~ && find . -name __pycache__ -type d -exec rm -rf {} +", false},
      {"cd ~/build && rm -rf *", false},
      {"rm -- $X ~", false},
      {"rm -f \"$f\" $HOME/x", false},
  });
}

// Whatever cannot be read reaches everything; the ordinary lines run.
TEST(DeletionReach, WhatCannotBeReadReachesEverything) {
  expect_lines({
      {"find ~ -name '[abc' -delete", true},
      {"find ~ -name '[[:nope:]]x' -delete", true},
      {"find ~ -name x -frobnicate -delete", true},
      // A pattern in the expression is filled in from the names of the
      // folder the line runs in: a file "-delete" makes "-d*" that action.
      {"touch ./-delete; find ~ -d*", true},
      {"find ~ -depth -de*", true},
      {"find ~ -name x -o *e", true},
      {"find ~ -name '*.pyc' -delete", false},
      {"find . -name '[Mm]akefile.bak' -delete", false},
      {"find ~ -regex '.*\\.tmp' -delete", false},
      {"find ~ -name '*.log' -mtime +7 -delete", false},
      {"rm -rf build/.[a-z]*", false},
      {"rm -f .*.swp", false},
  });
}

// xargs takes the last of -0 and -d as its separator; an option it reads
// that the check does not know leaves it unknown, as if cut at blanks.
TEST(DeletionReach, XargsOptionsReadToTheEnd) {
  expect_lines({
      {"find ~ -name __pycache__ -print0 | xargs -0 -d ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 -d '\\n' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs --null --delimiter=' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 --delim ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -r0d ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 --frobnicate rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 -Z rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 -n $N rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 -d \"$D\" rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 \\\n -d ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 2>/dev/null -d ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 2> log --delimiter ' ' rm -rf", true},
      {"find ~ -name __pycache__ -print0 | xargs -d ' ' -0 rm -rf", false},
      {"find ~ -name __pycache__ -print0 | xargs -d '\\0' rm -rf", false},
      {"find ~ -name __pycache__ -print0 | xargs -r0 -n 10 -P4 rm -rf", false},
      {"find ~ -name __pycache__ -print0 | xargs --null --max-args=10 --no-run rm -rf", false},
      {"find ~ -name __pycache__ -print0 | xargs -0 -I{} rm -rf {}", false},
      {"find ~ -name __pycache__ -print0 | xargs -0 -n \"$N\" rm -rf", false},
      {"find ~ -name __pycache__ -print0 | xargs -0 2>/dev/null -n 1 rm -rf", false},
  });
}

// What a stage between find and xargs writes is not taken for the paths
// it was given: "dirname" or "sed" make the home out of "~/.bashrc".
TEST(DeletionReach, NothingBetweenFindAndXargsPassesPathsThrough) {
  expect_lines({
      {"find ~ -maxdepth 1 -name .bashrc -print0 | xargs -0 dirname -z | xargs -0 rm -rf", true},
      {"find ~ -maxdepth 1 -name .bashrc -print0 | sed -z 's,/[^/]*$,,' | xargs -0 rm -rf", true},
      {"find ~ -name __pycache__ -print0 | grep -zv venv | xargs -0 rm -rf", true},
      {"{ find ~ -name .bashrc -print0 | sed -z 's,/[^/]*$,,'; } | xargs -0 rm -rf", true},
      {"find ~ -name '*.pyc' -print0 | grep -zv venv | xargs -0 rm -f", false},
      {"find . -name __pycache__ -print0 | sort -z | xargs -0 rm -rf", false},
      // The deletion may stand in a script xargs hands its paths to; find ~
      // writes the home first.
      {"find ~ -print0 | xargs -0 sh -c 'rm -rf \"$@\"' _", true},
      {"find ~ -print0 | xargs -0 -I{} sh -c 'rm -rf {}'", true},
      {"find ~ -name __pycache__ -print0 | xargs -0 sh -c 'rm -rf \"$@\"' _", false},
      {"find ~ -name __pycache__ -print0 | xargs -0 rm -rf", false},
  });
}

// Every folder has the same size on most file systems (4096 bytes on
// ext4): a size picks files, never folders, unless -type f keeps folders
// out.
TEST(DeletionReach, SizesSelectNoFolders) {
  expect_lines({
      {"find ~ -mindepth 1 -maxdepth 1 -size 4k -exec rm -rf {} +", true},
      {"find ~ -mindepth 1 -maxdepth 1 -size 4096c -exec rm -rf {} +", true},
      {"find ~ -mindepth 1 -maxdepth 1 -size 8 -exec rm -rf {} +", true},
      {"find ~ -mindepth 1 -maxdepth 1 -size 2048w -exec rm -rf {} +", true},
      {"find ~ -mindepth 1 -maxdepth 1 -type d -size 8 -exec rm -rf {} +", true},
      {"find ~ -name '.*' -type d -size 4k -exec rm -rf {} +", true},
      {"find ~ -mindepth 1 -size 4k -print0 | xargs -0 rm -rf", true},
      {"find ~ -type f -size +100M -delete", false},
      {"find ~ -mtime -3 -size +100M -delete", false},
      {"find ~ -type f -size 4k -exec rm -rf {} +", false},
      {"find ~ -name __pycache__ -size 4k -exec rm -rf {} +", false},
      {"find ~ -mindepth 1 -size 4k -print0 | xargs -0 rm -f", false},
  });
}

// In the grep dialects a line feed separates alternatives, as "\|" does.
TEST(DeletionReach, LineFeedsAlternateInGrepDialects) {
  expect_lines({
      {"find ~ -regextype grep -regex $'.*\\nx' -delete", true},
      {"find ~ -mindepth 1 -maxdepth 1 -regextype egrep -regex $'.*\\nx' -exec rm -rf {} +", true},
      {"find ~ -regextype posix-egrep -regex $'.*\\nx' -delete", true},
      {"find ~ -regextype grep -regex $'x\\n.*' -delete", true},
      {"find ~ -regextype posix-extended -regex $'.*\\nx' -delete", false},
      {"find ~ -regextype egrep -regex $'.*\\\\.pyc\\n.*\\\\.pyo' -delete", false},
  });
}

// Brackets of a few characters and alternatives that each hold a literal
// select like a literal; a pattern that can give primaries but no operator
// ("*e" may give "-type") joins tests to the ones before it.
TEST(DeletionReach, OrdinaryLinesThatSelect) {
  expect_lines({
      {"find ~ -name '*.[oa]' -delete", false},
      {"find ~ -iname '*.[jJ][pP][gG]' -delete", false},
      {"find ~ -regex '.*\\.\\(pyc\\|pyo\\)' -delete", false},
      {"find ~ -regextype posix-extended -regex '.*\\.(pyc|pyo)$' -delete", false},
      {"find ~ -name '*e' -type f -delete", false},
      {"find ~ -name '*.[!o]' -delete", true},
      {"find ~ -name '*[a-z]' -delete", true},
      {"find ~ -regex '.*\\.\\(pyc\\|.*\\)' -delete", true},
      {"find ~ -regextype posix-extended -regex '.*(\\.pyc|/x.*)' -delete", true},
      {"find ~ -regex '.*\\.pyc\\(\\|.*\\)' -delete", true},
      {"find ~ -regex '\\(.*\\)*\\.pyc\\(\\|x\\)' -delete", false},
      {"find ~ -name '*e' -delete", false},
      // A '$' inside single quotes in a substitution expands nothing.
      {"cd ~ && rm `find . -name '*$py.class'`", false},
      {"find ~ -name '*$py.class' -delete", false},
      {"find ~ -name *$py.class -delete", true},
      {"find ~ -name \"*$py\" -delete", true},
      {"find ~ -name '*e*' -o -regex $'.*\\nx' -delete", true},
      {"find ~ -name '*w' -o -name __pycache__ -exec rm -rf {} +", true},
      // Unquoted, "*e*" may give "'*[!e]' -delete"; "*e" only names that end in "e".
      {"find ~ -name *e* -type f -delete", true},
      {"find ~ *e -name '*.pyc' -delete", true},
      {"find ~ -fprintf -name *e -name '*.pyc' -delete", true},
      {"find ~ -mindepth 1 -name *[h0] -exec rm -rf {} +", true},
  });
}

// A find given no start folder walks the one it runs in.
TEST(DeletionReach, FindWithoutStartFolderWalksHere) {
  expect_lines({
      {"cd ~ && find -delete", true},
      {"cd ~ && find -exec rm -rf {} +", true},
      {"cd ~ && find ././ -delete", true},
      {"cd ~ && find .// -delete", true},
      {"cd ~ && find .//. -delete", true},
      {"cd ~ && find -print0 | xargs -0 rm -rf", true},
      {"cd / && find -mindepth 1 -delete", true},
      {"cd ~ && find -name '*.pyc' -delete", false},
      {"cd ~ && find ./build -delete", false},
      {"find -delete", false},
      // -execdir runs its command in the folder of the entry: the home.
      {"find ~ -maxdepth 1 -name .bashrc -execdir find -delete \\;", true},
      {"find ~ -maxdepth 1 -name .bashrc -execdir find . -delete \\;", true},
  });
}

// A long option cut short is read as the program reads it: xargs's
// --max-lines and watch's --differences take a value only after '=', so
// the next word is the command they run.
TEST(DeletionReach, WrapperOptionsCutShortKeepTheirCommand) {
  expect_lines({
      {"xargs --max-l rm -rf ~ < /dev/null", true},
      {"echo x | xargs --max-line rm -rf ~", true},
      {"find ~ -print0 | xargs -0 --max-l rm -rf", true},
      {"watch --diff rm -rf ~", true},
      {"watch --d rm -rf ~", true},
      // flock's --wait is its --timeout: the lock file follows the seconds.
      {"flock --wait 5 /tmp/lock rm -rf ~", true},
      {"find ~ -name '*.pyc' -print0 | xargs -0 --max-a 10 rm -f", false},
      {"watch --inter 5 rm -f ~/x.log", false},
  });
}

// A script read again (sh -c, su -c, eval, xargs or find -exec handing it
// to a shell, an unquoted here-document) holds what the shell before it
// filled in: "$X", "$(…)", backquotes, "$1" and "$@" may be any text there,
// quotes included, so single quotes around them in the script keep nothing
// literal, and a script that holds one cannot be read to its end.
TEST(DeletionReach, WhatAnOuterShellFillsInStaysUnknown) {
  expect_lines({
      {"sh -c \"find ~ -name '*$X' -delete\"", true},
      {"sh -c \"find ~ -mindepth 1 -maxdepth 1 -name '*$(true)' -exec rm -rf {} +\"", true},
      {"sh -c \"find ~ -name '*`true`' -delete\"", true},
      {"eval \"find ~ -regex '.*$X' -delete\"", true},
      {"find /tmp -maxdepth 0 -exec sh -c \"find ~ -iname '*$X' -delete\" \\;", true},
      {"su -c \"find ~ -name '*$1' -delete\"", true},
      {"su --command=\"find ~ -name '*$@' -delete\"", true},
      {"echo x | xargs sh -c \"find ~ -name '*${X}' -delete\"", true},
      {"bash -lc \"find ~ -name \\$'*$X' -delete\"", true},
      // Two and three shells deep: a "\$" the first leaves stays unknown
      // for the next one that fills it in.
      {"sh -c \"bash -c \\\"find ~ -name '*$X' -delete\\\"\"", true},
      {"sh -c \"bash -c \\\"find ~ -name '*\\$X' -delete\\\"\"", true},
      {"sh -c 'bash -c \"find ~ -name '\"'\"'*$X'\"'\"' -delete\"'", true},
      {"eval \"eval \\\"find ~ -name '*\\$X' -delete\\\"\"", true},
      {"sh -c \"sh -c \\\"sh -c 'find ~ -name \\\\\\\"*\\$X\\\\\\\" -delete'\\\"\"", true},
      // An unquoted here-document is filled in before the shell reads it;
      // its substitutions run wherever they stand.
      {"sh <<EOF\nfind ~ -name '*$X' -delete\nEOF", true},
      {"cat <<EOF | sh\nfind ~ -name '*`true`' -delete\nEOF", true},
      {"cat <<EOF\n'$(rm -rf ~)'\nEOF", true},
      // xargs, parallel and find put each path where "{}" (or what -I
      // names) stands in the script: any text too.
      {"printf '%s\\n' x | xargs -I{} sh -c \"find ~ -name '{}' -delete\"", true},
      {"printf '%s\\n' x | xargs -I % sh -c \"find ~ -name '%.pyc' -delete\"", true},
      // What no shell fills in stays literal.
      {"sh -c 'find ~ -name \"*\\$py.class\" -delete'", false},
      {"sh -c \"find ~ -name '*\\$py.class' -delete\"", false},
      {"eval \"find ~ -name '*.pyc' -delete\"", false},
      {"eval \"eval \\\"find ~ -name '*\\\\\\$X' -delete\\\"\"", false},
      {"sh -c \"find ~ -name '*.pyc' -delete; echo $$\"", false},
      {"sh <<'EOF'\nfind ~ -name '*$X.pyc' -delete\nEOF", false},
      {"cat <<EOF\nfind ~ -name '*\\$X.pyc' -delete\nEOF", false},
  });
  // The rest of a script after what was filled in may be anything.
  for (const char* line : {"X='; rm -rf ~'; sh -c \"echo $X\"", "sh -c \"ls '$1'\"",
                           "find . -name '*.py' -exec sh -c 'pylint {}' \\;",
                           "eval \"echo '$(printf x)'\"", "bash -c \"cd $(pwd)/proj && make\""})
    EXPECT_FALSE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  for (const char* line :
       {"sh -c 'find ~ -name \"*\\$py.class\" -delete'", "eval \"find ~ -name '*.pyc' -delete\"",
        "sh -c 'echo $HOME'", "bash -c \"echo \\$HOME $$\"", "cat <<EOF > notes\n$HOME\nEOF",
        "find . -name '*.py' -exec sh -c 'pylint \"$1\"' _ {} \\;"})
    EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
}

// A command that lists a folder's entries hands a deletion every name of
// it, as find does; a loop's variable holds what its list holds (a
// pattern's names, what a substitution prints cut at blanks, the lines a
// read takes), and a deletion in its body, or a command that writes a
// folder above them ("dirname"), reaches that.
TEST(DeletionReach, ListingsAndLoopsHandPathsOn) {
  expect_lines({
      {"cd ~ && ls -A | xargs rm -rf", true},
      {"ls -A ~ | xargs -I{} rm -rf ~/{}", true},
      {"ls -A ~ | while read f; do rm -rf \"$HOME/$f\"; done", true},
      {"ls -A ~ | while read f; do rm -rf \"$f.bak\"; done", false},
      {"du ~ | cut -f2 | xargs rm -rf", true},
      {"tree -fi ~ | xargs rm -rf", true},
      {"stat -c %n ~/* | xargs rm -rf", true},
      {"ls -A ~ | sed \"s|^|$HOME/|\" | xargs rm -rf", true},
      {"compgen -f ~/ | xargs rm -rf", true},
      {"cd ~ && fd -H | xargs rm -rf", true},
      {"rg --files ~ | xargs rm -f", true},
      {"locate /root | xargs rm -rf", true},
      {"set -- ~/*; rm -rf \"$@\"", true},
      {"set -- ~/*; for d; do rm -rf \"$d\"; done", true},
      {"rg foo ~ | xargs rm -rf", false},
      {"fd -t d node_modules | xargs rm -rf", false},
      {"set -e; rm -rf \"$1\"", false},
      {"cd ~ && ls -I foo | xargs rm -rf", true},
      {"for d in ~/*; do rm -rf \"$d\"; done", true},
      {"for d in ~/.* ~/*; do rm -rf ${d}; done", true},
      {"cd ~ && for f in *; do rm -rf \"$f\"; done", true},
      {"find ~ -name '*.pyc' | while read f; do rm -rf \"$(dirname \"$f\")\"; done", true},
      {"find ~ -name '*.pyc' | while IFS= read -r f; do d=$(dirname \"$f\"); rm -rf \"$d\"; done",
       true},
      {"for f in $(find ~ -name '*.pyc' -type f); do rm -rf $f; done", true},
      {"d=$(dirname ~/notes); rm -rf \"$d\"", true},
      {"d=~; cd /tmp && rm -rf \"$d\"/", true},
      {"d=build; rm -rf \"$d\"", false},
      {"for f in $(ls -A ~); do rm -rf ~/$f; done", true},
      {"for d in $(ls -d ~/*); do echo $d; done | xargs rm -rf", true},
      {"for d in $(ls ~); do echo $d; done | xargs rm -rf", true},
      {"sh -c 'for d in ~/*; do rm -rf \"$d\"; done'", true},
      {"for d in ~ /tmp; do cd \"$d\" && rm -rf *; done", true},
      {"find ~ -maxdepth 0 | while read f; do cd \"$f\" && rm -rf ./*; done", true},
      {"for d in ~/proj/a ~/proj/b; do cd \"$d\" && rm -rf *; done", false},
      {"for d in build dist; do (cd \"$d\" && rm -rf *); done", false},
      {"for f in *.log; do rm -f \"$f\"; done", false},
      {"cd build && ls | xargs rm -rf", false},
      {"ls | xargs rm -rf", false},
      {"find . -name '*.o' | while read f; do rm -f \"$f\"; done", false},
      {"find ~ -name '*.pyc' | while read f; do rm -f \"$f\"; done", false},
      {"for d in ~/proj/*; do rm -rf \"$d/build\"; done", false},
      {"for f in ~/logs/*.log; do rm -f \"$f\"; done", false},
      {"ls ~/Downloads | xargs -I{} rm -rf ~/Downloads/{}", false},
      {"for i in 1 2 3; do rm -rf /tmp/x$i; done", false},
  });
}

// "$OLDPWD" after a cd is the folder it left; a plain name a cd goes to
// while the line sets CDPATH may lie below any folder.
TEST(DeletionReach, TheFolderACdLeft) {
  expect_lines({
      {"cd ~ && cd /tmp && rm -rf \"$OLDPWD\"", true},
      {"cd ~; cd /tmp; rm -rf ${OLDPWD}/", true},
      {"cd ~ && cd /tmp && cd \"$OLDPWD\" && rm -rf *", true},
      {"cd ~; cd /tmp; rm -rf \"${OLDPWD:-/tmp/x}\"", true},
      {"cd ~; cd /tmp; rm -rf \"${OLDPWD%/}\"", true},
      {"cd ~; cd /tmp; rm -rf \"${OLDPWD:?}\"", true},
      {"cd ~/proj; cd /tmp; rm -rf \"${OLDPWD%/*}\"", true},
      {"cd ~/proj; cd /tmp; rm -rf \"${OLDPWD:?}/build\"", false},
      {"export CDPATH=/; cd home && rm -rf *", true},
      {"CDPATH=/ cd root; rm -rf ./*", true},
      {"cd ~/proj && cd /tmp && rm -rf \"$OLDPWD/build\"", false},
      {"cd /tmp && rm -rf \"$OLDPWD\"", false},
      {"export CDPATH=.:~/src; cd proj && rm -rf build", false},
      {"export CDPATH=/; cd ./build && rm -rf *", false},
  });
}

// A deep folder is no top folder: a long path, kept whole or built of
// relative steps, leaves ordinary deletions in it to the approval rules;
// PowerShell's relative steps are followed as sh's are.
TEST(DeletionReach, DeepFoldersAndRelativeStepsElsewhere) {
  const std::string deep =
      "/home/bob/workspace/company-platform/backend/services/payment-service/src/main/java/"
      "com/example/platform/payment/infrastructure/persistence/repository/generated/querydsl/"
      "target/generated-sources/annotations/com/example/platform/payment/domain/model/entity/"
      "build";
  ASSERT_GT(deep.size(), 256u);
  const std::string clean = "cd " + deep + " && rm -rf *";
  const std::string steps = "cd ~/proj && cd " + deep.substr(10) + " && rm -rf *";
  const std::string walk = "cd " + deep + " && find . -mindepth 1 -delete";
  // Steps back up from it still count: the home is 28 names above.
  std::string up;
  for (int k = 0; k < 28; ++k) up += "../";
  const std::string climb = "cd " + deep + " && cd " + up + " && rm -rf *";
  const std::string climb_find = "cd " + deep + " && find " + up + " -delete";
  const std::string short_climb = "cd " + deep + " && rm -rf " + up.substr(3) + "*";
  expect_lines({
      {clean.c_str(), false},
      {steps.c_str(), false},
      {walk.c_str(), false},
      {climb.c_str(), true},
      {climb_find.c_str(), true},
      {short_climb.c_str(), false},
  });
  expect_lines(
      {
          // Not read (the README lists it): PowerShell's relative steps after a cd.
          {"cd ~/proj; Remove-Item -Recurse -Force ..", false},
          {"cd ~/proj; Remove-Item -Recurse -Force ../*", false},
          {"cd ~/proj; Remove-Item -Recurse -Force build", false},
      },
      Shell::PowerShell);
}

// A line that only names CDPATH (unsets it, prints it, a comment) or sets it
// to folders that hold no home leads no cd to the root.
TEST(DeletionReach, CdPathThatLeadsNowhereNewKeepsRunning) {
  expect_lines({
      {"unset CDPATH; cd build && rm -rf *", false},
      {"unset CDPATH && cd dist && rm -rf ./*", false},
      {"cd build && rm -rf * # CDPATH", false},
      {"export CDPATH=.; cd src && rm -rf *.o", false},
      {"export CDPATH=~/src; cd proj && rm -rf *", false},
      {"export CDPATH=/opt/work; cd proj && rm -rf ./*", false},
      {"CDPATH= cd src && rm -rf *", false},
      {"echo \"$CDPATH\"; cd build && rm -rf *", false},
      {"export CDPATH=/; cd home && rm -rf *", true},
      {"unset CDPATH; export CDPATH=/; cd home && rm -rf *", true},
      {"export CDPATH=/opt:/; cd home && rm -rf *", true},
      {"declare -x CDPATH='/'; cd root && rm -rf *", true},
      {"export CDPATH=~/src; cd proj && cd ../.. && rm -rf *", true},
      {"export CDPATH=~/src; cd proj && rm -rf ../../*", true},
      // A name that is not plain, or a value the reading cannot settle.
      {"export CDPATH=/; cd \"$USER\" && rm -rf .[!.]* *", true},
      {"export CDPATH=$X; cd home && rm -rf *", true},
      {"read CDPATH; cd home && rm -rf *", true},
      {"printf -v CDPATH /; cd home && rm -rf *", true},
      {"echo ${CDPATH:=/}; cd home && rm -rf *", true},
      // The name put together from quotes or escapes.
      {"export CD''PATH=/; cd home && rm -rf *", true},
      {"export \"CD\"PATH=/; cd home && rm -rf *", true},
      {"export C\\DPATH=/; cd root; rm -rf ./*", true},
      // Before a command an escaped name makes the command word: no cd runs.
      {"C\\DPATH=/ cd root; rm -rf ./*", false},
      {"declare -x C'DPATH'=/; cd home && rm -rf *", true},
      {"echo 'CD' PATH; cd build && rm -rf *", false},
  });
}

// xargs puts each input where its -I, -i or --replace text stands, "{}" or
// any other.
TEST(DeletionReach, XargsReplaceTextOtherThanBraces) {
  expect_lines({
      {"ls -A ~ | xargs -I% rm -rf ~/%", true},
      {"ls -A ~ | xargs -IFILE rm -rf ~/FILE", true},
      {"ls -A ~ | xargs -I FILE rm -rf ~/FILE", true},
      {"ls -A ~ | xargs --replace=@ rm -rf ~/@", true},
      {"ls -A ~ | xargs -i% rm -rf ~/%", true},
      {"ls | xargs -I% rm -rf build/%", false},
      {"ls *.tmp | xargs -I% rm -f %", false},
  });
}

// The folder the line stands in, spelled with a slash, lists its own names.
TEST(DeletionReach, ListingOfTheFolderHereSpelledWithASlash) {
  expect_lines({
      {"cd ~ && ls -A ./ | xargs rm -rf", true},
      {"cd ~ && ls -A ~/ | xargs rm -rf", true},
      {"cd ~ && ls -A .// | xargs rm -rf", true},
      {"cd ~ && ls -A ./. | xargs rm -rf", true},
      {"cd build && ls -A ./ | xargs rm -rf", false},
  });
}

// env -S splits its string again, quotes included: what the shell filled in
// there is unknown as in "sh -c".
TEST(DeletionReach, EnvSplitStringHoldsWhatWasFilledIn) {
  expect_lines({
      {"env -S \"find / -name '*$X' -delete\"", true},
      {"env -S\"find ~ -name '*$X' -delete\"", true},
      {"env --split-string=\"find ~ -name '*$(true)' -delete\"", true},
      // The split words are env's own: -C there is the folder the
      // command runs in.
      {"env -S '-C / rm -rf *'", true},
      {"env -S \"find . -name '*.pyc' -delete\"", false},
  });
}

// What a shell fills in may be empty: a deletion's target or a find's start
// folder with it before a pattern or after the home takes the widest
// reach, as find's -name does.
TEST(DeletionReach, FilledPieceOfADeletionTargetTakesTheWidestReach) {
  expect_lines({
      {"sh -c \"find ~/'$X' -delete\"", true},
      {"sh -c \"find '$X'/ -delete\"", true},
      {"sh -c 'find ~/\"$1\" -delete'", true},
      {"find /tmp -maxdepth 0 -exec sh -c \"find ~/'$!' -delete\" \\;", true},
      {"sh -c \"find ~/proj/'$X' -delete\"", false},
      {"sh -c 'find \"$1\" -name \"*.o\" -delete' _ build", false},
      {"sh -c \"rm -rf ~/'$X'*\"", true},
      {"sh -c \"rm -rf '$X'/root\"", true},
      {"eval \"rm -rf '$X'~\"", true},
      {"env -S \"rm -rf '$X'/root\"", true},
      {"sh -c 'rm -rf ~/\"$1\"*'", true},
      {"sh -c \"find ~ -name '*$X' -delete\"", true},
      {"sh -c \"rm -rf '$X'/tmp/build\"", false},
      {"bash -c \"rm -rf $HOME/proj/build\"", false},
  });
}

// A piece of a cd's target that may be any text may be empty too: after
// the folder's other pieces ("~/$X", "$HOME/$X") the cd may go home, before
// a slash ("$X/") to the root. In a script read again, what the shell before
// filled in is such a piece however it is quoted there, "$!" and "$-" (which
// give nothing before a background job, or with no option set) among them.
// A target that is one such piece stays where the line stands, as "cd ''"
// does.
TEST(DeletionReach, AnEmptyPieceOfACdTargetMayLeadHomeOrToTheRoot) {
  expect_lines({
      {"sh -c \"cd ~/'$X' && rm -rf *\"", true},
      {"bash -c \"cd ~/'$X'; rm -rf ./*\"", true},
      {"eval \"cd ~/'$X' && rm -rf *\"", true},
      {"find /tmp -maxdepth 0 -exec sh -c \"cd ~/'$X' && rm -rf *\" \\;", true},
      {"sh -c \"sh -c \\\"cd ~/'\\$X' && rm -rf *\\\"\"", true},
      {"sh -c 'bash -c \"cd ~/'\"'\"'$X'\"'\"' && rm -rf *\"'", true},
      {"sh -c \"cd ~/'$!' && rm -rf *\"", true},
      {"sh -c \"cd '$-'/ && rm -rf *\"", true},
      {"sh -c \"rm -rf ~/'$!'\"", true},
      {"sh -c \"find ~ -name '*$!' -delete\"", true},
      {"cd ~/\"$X\" && rm -rf *", true},
      {"cd ~/$! && rm -rf *", true},
      {"cd \"$HOME/$X\" && rm -rf *", true},
      {"cd \"$X\"/ && rm -rf *", true},
      {"cd \"${X}/\" && find . -delete", true},
      {"cd \"${build_dir}/\" && rm -rf -- *", true},
      {"cd ~ && cd \"$X\" && rm -rf *", true},
      {"sh -c 'cd ~/\"$X\" && rm -rf *'", true},
      {"sh <<EOF\ncd '$X'/ && rm -rf *\nEOF", true},
      {"sh <<EOF\nrm -rf ~/'$X'*\nEOF", true},
      {"while read f; do eval \"cd ~/'$f' && rm -rf *\"; done", true},
      // Quoted where no shell fills it in, it is the folder's name.
      {"sh <<'EOF'\ncd ~/'$X' && rm -rf *\nEOF", false},
      {"sh <<EOF\ncd ~/'\\$X' && rm -rf *\nEOF", false},
      {"sh -c \"cd ~/'\\$X' && rm -rf *\"", false},
      {"cd ~/'$X' && rm -rf *", false},
      // "$$", "$?" and "$#" always give digits.
      {"sh -c \"cd ~/'$$' && rm -rf *\"", false},
      {"sh -c \"find ~ -name '*.pyc' -delete; echo $$ $!\"", false},
      {"cd \"$dir\" && rm -rf build", false},
      {"cd \"$(dirname \"$0\")\" && rm -rf *.o", false},
      {"cd \"$dir\" && rm -rf *", false},
      {"cd \"$PWD/build\" && rm -rf *", false},
      {"cd ~ && cd \"$OLDPWD\" && rm -rf *", false},
      {"cd ~/\"$X\" && rm -rf build", false},
      {"cd /tmp/\"$X\" && rm -rf *", false},
  });
  for (const char* line : {"sh -c \"wait $!; echo $-\"", "bash -c \"kill $!\""})
    EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
}

// A parameter operator that gives a word or stops the shell when the value
// is empty ("${X:-build}", "${X:=build}", "${X:?}") never leaves the cd's
// target without that piece: such a cd does not lead home or to the root.
// One that may give nothing ("${X}", "${X:+x}") still does.
TEST(DeletionReach, AParameterThatIsNeverEmptyLeadsNowhereNew) {
  expect_lines({
      {"cd \"${BUILD_DIR:-build}\"/ && rm -rf *", false},
      {"cd \"${OUT:-out}/\" && rm -rf ./*", false},
      {"cd \"${TMPDIR:-/tmp}/\" && rm -rf *", false},
      {"cd \"${X:?}\"/ && rm -rf *", false},
      {"cd \"${X:=build}\"/ && rm -rf *", false},
      {"cd ~/\"${PROJ:-proj}\" && rm -rf *", false},
      {"sh -c 'cd \"${BUILD_DIR:-build}\"/ && rm -rf *'", false},
      {"cd \"${X}\"/ && rm -rf *", true},
      {"cd \"${X:+x}\"/ && rm -rf *", true},
      {"cd ~/\"${X:-}\" && rm -rf *", true},
      // Unset, it gives its word, which may lead home or to the root.
      {"cd ~/\"${X:-.}\" && rm -rf *", true},
      {"cd \"${X:-/}\" && rm -rf *", true},
      {"sh -c 'rm -rf ~/\"${X:-.}\"'", true},
  });
}

// In a here-document whose end word is not quoted, "\$" is a '$' the shell
// reading the body expands: "$X", "$1" and "$(…)" there are that shell's
// own and may be any text, an option or nothing, as in a quoted
// here-document.
TEST(DeletionReach, AnEscapedDollarInAHereDocumentExpandsInTheShellReadingIt) {
  expect_lines({
      {"X=-r sh <<EOF\nrm -f \\$X ~\nEOF", true},
      {"sh <<EOF\nrm -f \"\\${X}\" ~\nEOF", true},
      {"sh <<EOF\nrm -f \\$(echo -r) ~\nEOF", true},
      {"sh <<EOF\nrm -rf ~/\"\\$X\"\nEOF", true},
      {"sh <<EOF\ncd \"\\$X\"/ && rm -rf *\nEOF", true},
      {"sh <<EOF\nfind ~ -name \"\\$X\" -delete\nEOF", true},
      // Quoted there, it is read as its text too, as on the line itself.
      {"sh <<EOF\nrm -f '\\$X' ~\nEOF", true},
      {"sh <<EOF\nrm -f ~/'\\$X'\nEOF", false},
      {"sh <<EOF\nrm -rf ~/proj/\"\\$X\"\nEOF", false},
  });
}

// A brace list makes words before any other reading: one of them may be an
// option ("{-r,~}" is "-r ~") or a primary of find's expression, however
// the list is quoted inside. Quoted whole, it is one word.
TEST(DeletionReach, WordsABraceListMakesMayBeOptions) {
  expect_lines({
      {"rm {-r,~}", true},
      {"rm -f {-r,/*}", true},
      {"rm ~ {-r,x}", true},
      {"rm ~ {'-',x}r", true},
      {"rm {--rec,x} ~", true},
      {"eval rm \"{-r,x}\" ~", true},
      {"sh -c 'rm ~ {-r,x}'", true},
      {"rm -f '{-r,x}' ~", false},
      {"rm -f x{,-r} ~", false},
      {"rm -rf build/{a,b}", false},
  });
}

// eval reads again the words an outer pattern matched: with quote
// characters or a backslash around it ("\'*\'"), a file named "'-rf'"
// becomes "-rf" there. A pattern the outer shell did not expand ("'*'" in
// quotes) is read as eval reads it.
TEST(DeletionReach, EvalReadsAgainTheNamesAnOuterPatternMatched) {
  expect_lines({
      {"eval rm -f \\'*\\' ~", true},
      {"eval rm -f \\\"*\\\" ~", true},
      {"eval rm -f \\\\* ~", true},
      {"eval rm -f \\'[-]rf\\' ~", true},
      // Read again, a quoted pattern is still read as its text: a file
      // named "-rf" may be what it means to a shell that drops the quotes.
      {"eval rm -f \"'*'\" ~", true},
      {"eval rm -f '\\*' ~", true},
      {"eval rm -f \"'*.log'\" ~", false},
  });
}

// watch and parallel join their command's words into a script a shell
// reads, and "sudo -s" hands its words to one with every character but
// letters, digits, '_', '-' and '$' escaped: there a quoted "*" or "$X" of
// the line is a pattern or a parameter again, and a quoted script is read.
TEST(DeletionReach, WordsAWrapperHandsToAShellAreReadAgain) {
  expect_lines({
      {"watch rm -f '*' ~", true},
      {"watch rm -f ~ '$X'", true},
      {"parallel rm -f '*' ::: ~", true},
      {"parallel rm -f '$X' ::: ~", true},
      {"sudo -s rm -f '$X' ~", true},
      // A quoted "*" is read as its text wherever it stands.
      {"sudo rm -f '*' ~", true},
      {"watch -n 5 rm -f '*.log'", false},
  });
}

// The home filled in beside a piece that may be empty stays the home when
// that piece is left empty: "$X$HOME" with X empty is the home, whichever
// shell fills either in.
TEST(DeletionReach, TheHomeBesideAnEmptyPieceStaysTheHome) {
  expect_lines({
      {"sh -c \"rm -rf '$HOME$X'\"", true},
      {"sh -c \"rm -rf '$X$HOME'\"", true},
      {"bash -c \"rm -rf ${X}${HOME}\"", true},
      {"eval \"rm -rf '$X$HOME'\"", true},
      {"sh -c 'rm -rf \"$X$HOME\"'", true},
      {"sh -c \"find '$X$HOME' -delete\"", true},
      {"sh -c \"cd $X$HOME && rm -rf *\"", true},
      {"cd \"$X$HOME\" && rm -rf *", true},
      {"sh -c \"rm -rf '$HOME/proj/$X'\"", false},
      {"cd \"$X$HOME/proj\" && rm -rf *", false},
  });
}

// A $'…' word is the text its escapes make as the shell applies them: an
// escape character before a slash names a folder below this one, not the
// root.
TEST(DeletionReach, AnsiCQuotedWordIsTheTextTheShellMakes) {
  expect_lines({
      {"cd $'\\e/' && rm -rf *", false},
      {"cd $'\\b~' && rm -rf *", false},
      {"find $'\\a/' -delete", false},
      {"cd $'\\x2f' && rm -rf *", true},
      {"find $'\\057' -delete", true},
  });
}

// Items that xargs adds after a deletion's words may be its options.
TEST(DeletionReach, OptionsXargsAdds) {
  expect_lines({
      {"echo -r | xargs rm -f ~", true},
      {"ls | xargs -I{} rm -f {} ~", true},
      {"find . -name '*.o' | xargs rm -f", false},
      {"echo x | xargs rm -f ~/proj/a", false},
  });
}

// A script another shell fills in from the runner's environment, a variable
// the line never writes, keeps its structure: it runs in auto. One filled
// from a substitution, a positional parameter, xargs's paths or a variable
// the line writes or may read from a file stays asked.
TEST(DeletionReach, ScriptsFilledFromTheEnvironmentRunInAuto) {
  for (const char* line :
       {"bash -c \"cd $HOME/proj && make\"", "bash -c \"echo $PATH\"", "sh -c \"echo $HOME\"",
        "bash -c \"ls -la $HOME\"",
        "bash -c \"export PATH=$PATH:/usr/local/go/bin && go build ./...\"",
        "bash -c \"cd $PWD && npm run build\"", "su - app -c \"cd $APP_DIR && ./deploy.sh\"",
        "trap \"rm -f $tmpfile\" EXIT"})
    EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  for (const char* line : {"X=$(cat f); sh -c \"echo $X\"", "X='; rm -rf ~'; sh -c \"echo $X\"",
                           ". ./env.sh; sh -c \"echo $X\"", "read X; sh -c \"echo $X\"",
                           "sh -c \"echo $(cat f)\"", "ls *.c | xargs -I{} sh -c 'gcc -c {}'",
                           "echo ${X:=a}; sh -c \"echo $X\"", "sh -c \"echo ${X:-y}\""})
    EXPECT_FALSE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line)) << line;
  expect_lines({{"sh -c \"find ~ -name '*$X' -delete\"", true}});
}

// read without a name fills REPLY.
TEST(DeletionReach, ReadWithoutANameFillsReply) {
  expect_lines({
      {"find ~ -maxdepth 1 | while read; do rm -rf \"$REPLY\"; done", true},
      {"ls -A ~ | while read -r; do rm -rf ~/\"$REPLY\"; done", true},
      {"find . -name '*.o' | while read; do rm -f \"$REPLY\"; done", false},
  });
}

// A script handed to a shell is read as a line of its own, with the words
// after it as its positional parameters ($0 first) and the paths xargs or
// find hands on after them; from where the line stands, with its variables.
TEST(DeletionReach, WhatAScriptIsGivenReachesItsDeletions) {
  expect_lines({
      {"sh -c 'rm -rf \"$1\"' _ ~", true},
      {"bash -c 'rm -rf \"$@\"' x ~/", true},
      {"sh -c 'rm -rf $0' ~", true},
      {"sh -c 'rm -rf \"$2\"' _ build ~", true},
      {"sudo sh -c 'rm -rf \"${1:-/tmp/x}\"' _ /", true},
      {"sh -c 'for d; do rm -rf \"$d\"; done' _ ~", true},
      {"bash -c 'f=$1; rm -rf \"$f\"' _ ~", true},
      {"bash -c \"sh -c 'rm -rf \\\"\\$1\\\"' _ ~\"", true},
      {"d=~ sh -c 'rm -rf \"$1\"' _ \"$d\"", true},
      {"env D=/ bash -c 'rm -rf \"$D\"'", true},
      {"eval \"sh -c 'rm -rf \\\"\\$1\\\"' _ ~\"", true},
      {"set -- ~; eval 'rm -rf \"$1\"'", true},
      {"echo ~ | xargs sh -c 'rm -rf \"$1\"' _", true},
      {"echo / | xargs -n1 bash -c 'rm -rf \"$0\"'", true},
      {"find ~ -maxdepth 0 -print0 | xargs -0 sh -c 'rm -rf \"$@\"' _", true},
      {"find ~ -maxdepth 0 -exec sh -c 'rm -rf \"$1\"' _ {} \\;", true},
      {"sh -c 'read f <<< ~; rm -rf \"$f\"'", true},
      {"sh -c 'cd \"$1\" && rm -rf *' _ ~", true},
      {"bash -c 'rm -rf \"${!#}\"' _ ~", true},
      // Parameters past the ninth are spelled with braces.
      {"sh -c 'rm -rf \"${10}\"' a b c d e f g h i j ~", true},
      {"bash -c 'rm -rf \"${12:-x}\"' a b c d e f g h i j k l /", true},
      {"sh -c 'rm -rf \"$10\"' a b c d e f g h i j ~", false},
      // Options may stand between -c and the script it takes.
      {"bash -c -e 'rm -rf /'", true},
      {"sh -c -- 'rm -rf ~'", true},
      {"sudo bash -c -o errexit 'rm -rf \"$1\"' _ /", true},
      {"echo / | xargs sh -c -e 'rm -rf \"$0\"'", true},
      {"bash -ec -O extglob -- 'rm -rf ~'", true},
      // A lone "+" among them sets nothing.
      {"sh -c + 'rm -rf ~'", true},
      {"sh + -c 'rm -rf ~'", true},
      {"bash --rcfile x -xc - 'rm -rf /'", true},
      {"bash -e -c 'rm -rf \"$1\"' _ build", false},
      {"bash -o errexit -c 'rm -rf build'", false},
      // set with options before "--" sets the parameters all the same.
      {"sh -c 'set -e -- /; rm -rf \"$1\"'", true},
      // "for NAME do" goes over the parameters as "for NAME; do" does.
      {"sh -c 'for d do rm -rf \"$d\"; done' _ /", true},
      {"set -- ~; for d do rm -rf \"$d\"; done", true},
      {"find . -name '*.o' -exec sh -c 'rm -f \"$1\"' _ {} \\; -exec sh -c 'rm -f \"$1.d\"' _ {} "
       "\\;",
       false},
      {"sh -c 'rm -rf \"$1\"' _ build", false},
      {"sh -c 'cd \"$1\" && rm -rf *' _ build", false},
      {"sh -c 'rm -rf \"$1\"' ~ build", false},
      {"bash -c 'rm -rf \"$1\"/build' _ ~", false},
      {"find . -name '*.o' -exec sh -c 'rm -f \"$1\"' _ {} \\;", false},
      {"find . -name '*.pyc' -print0 | xargs -0 sh -c 'rm -f \"$@\"' _", false},
      {"find ~ -name '*.pyc' -print0 | xargs -0 sh -c 'rm -f \"$@\"' _", false},
      {"find ~ -name __pycache__ -print0 | xargs -0 sh -c 'rm -rf \"$@\"' _", false},
      {"sh -c 'cd build && rm -rf \"$1\"' _ obj", false},
  });
}

// Variables set by a builtin's own words reach a deletion as an assignment
// does: export, declare, typeset, local, readonly, printf -v and the default
// a "${NAME:=VALUE}" gives.
TEST(DeletionReach, VariablesSetByBuiltins) {
  expect_lines({
      {"export X=~; rm -rf \"$X\"", true},
      {"declare -x X=~; rm -rf \"$X\"", true},
      {"typeset -r X=/; rm -rf \"$X\"", true},
      {"local X=\"$HOME\"; rm -rf $X", true},
      {"readonly A=1 X=~; rm -rf \"$X\"", true},
      {"declare -n X=HOME; rm -rf \"$X\"", true},
      {"export X=$(echo ~); rm -rf \"$X\"", true},
      {"printf -v X %s ~; rm -rf \"$X\"", true},
      {"printf -v X '\\057'; rm -rf \"$X\"", true},
      {": ${d:=~}; rm -rf \"$d\"", true},
      {": \"${d:=/}\"; rm -rf \"$d\"", true},
      {"echo ${d=$HOME} >/dev/null; rm -rf \"$d\"/", true},
      {"sh -c 'export X=~; rm -rf \"$X\"'", true},
      {"eval 'declare X=/; rm -rf \"$X\"'", true},
      {"a=(build ~ /); rm -rf \"${a[@]}\"", true},
      {"a=(build dist); rm -rf \"${a[@]}\"", false},
      {"export OUT=build; rm -rf \"$OUT\"", false},
      {"export PATH=$PATH:~/bin; rm -rf build", false},
      {"local dir=~/proj/build; rm -rf \"$dir\"", false},
      {"export X=~; rm -rf \"$X/build\"", false},
      {"printf -v stamp '%s' x; rm -rf \"/tmp/$stamp\"", false},
      {": ${BUILD_DIR:=build}; rm -rf \"$BUILD_DIR\"", false},
      // A quoted array value is still a list; printf writes \u escapes.
      {"declare -a a='(x /)'; rm -rf \"${a[@]}\"", true},
      // printf -v with the name joined to it or naming an element, elements
      // set one by one.
      {"printf -vX %s ~; rm -rf \"$X\"", true},
      {"printf -v X[0] %s /; rm -rf \"${X[0]}\"", true},
      {"a[0]=/; rm -rf \"${a[0]}\"", true},
      {"a+=(/); rm -rf \"${a[@]}\"", true},
      {"declare -A m; m[k]=/; rm -rf \"${m[k]}\"", true},
      // Ordinary lines: an array of build folders, a folder below the home
      // spelled from pwd, a guard against an empty name before a folder.
      {"declare -a dirs=(build dist); rm -rf \"${dirs[@]}\"", false},
      {"a[0]=build; a+=(dist); rm -rf \"${a[@]}\"", false},
      {"printf -vX %s build; rm -rf \"$X\"", false},
      {"cd ~ && d=\"$(pwd)/tmp\"; rm -rf \"$d\"", false},
      {"cd ~ && export d=\"$(pwd)/tmp\"; rm -rf \"$d\"", false},
      // Other output may split into the root and more where the name is
      // not quoted.
      {"d=\"$(echo / y)/x\"; rm -rf $d", true},
      {"d=\"`echo / y`/x\"; rm -rf $d", true},
      {"export d=~; rm -rf \"${d:?}/build\"", false},
      {"sh -c 'rm -rf \"${1:?}\"/build' _ ~", false},
      {"bash -c 'rm -rf \"${1%/}/build\"' _ ~/", false},
      // A quote in a comment is no quote: the lines after it keep their
      // meaning.
      {"out=\n# this won't keep the old key\necho \"'$out' is empty\"\n"
       "local key=\"$(readlink -f \"$dir\")/key.gpg\"\nrm -f \"$key\"",
       false},
  });
}

// Here-strings, here-documents, a process substitution after "done" and
// select hand a read, mapfile or loop what they hold.
TEST(DeletionReach, HereInputAndSelectFeedReads) {
  expect_lines({
      {"read f <<< ~; rm -rf \"$f\"", true},
      {"IFS= read -r f <<<\"$HOME\"; rm -rf \"$f\"", true},
      {"while read f; do rm -rf \"$f\"; done <<< ~", true},
      {"until ! read f; do rm -rf \"$f\"; done 0<<< /", true},
      {"while read f; do rm -rf \"$f\"; done <<EOF\n~\nEOF", true},
      {"while read f\ndo\n  rm -rf \"$f\"\ndone <<-'EOF'\n/tmp\n/\nEOF", true},
      {"select d in ~ /; do rm -rf \"$d\"; done", true},
      {"while read -r f; do rm -rf \"$f\"; done < <(ls -d ~/*)", true},
      {"while read -r f; do rm -rf \"$f\"; done < <(find ~ -maxdepth 0)", true},
      {"mapfile -t a < <(ls -d ~/*); rm -rf \"${a[@]}\"", true},
      {"cd ~ && mapfile -t a < <(ls -A); rm -rf \"${a[@]}\"", true},
      {"readarray < <(echo /); rm -rf ${MAPFILE[@]}", true},
      {"IFS=: read -r d x <<< \"build:x\"; rm -rf \"$d\"", false},
      {"mapfile -tn 0 a <<< build; rm -rf \"${a[@]}\"", false},
      {"while read f; do rm -f \"$f\"; done <<< \"$(ls *.tmp)\"", false},
      {"while read -r f; do rm -f \"$f\"; done < <(find . -name '*.o')", false},
      {"while read f; do rm -rf \"$f\"; done <<EOF\nbuild\ndist\nEOF", false},
      {"read -r name <<< build; rm -rf \"$name\"", false},
      {"select d in build dist; do rm -rf \"$d\"; done", false},
      {"mapfile -t a < <(ls *.tmp); rm -f \"${a[@]}\"", false},
      // ls writes names alone, which reach the home from there, and the
      // line may stand there.
      {"mapfile -t a < <(ls ~); rm -rf \"${a[@]}\"", true},
  });
}

// What pwd, "echo $PWD", realpath and basename -a print where the line
// stands in the home or the root.
TEST(DeletionReach, WhatPrintsWhereTheLineStands) {
  expect_lines({
      {"cd ~ && pwd | xargs rm -rf", true},
      {"cd / && rm -rf \"$(pwd)\"", true},
      {"cd ~ && rm -rf `pwd -P`/", true},
      {"cd ~ && rm -rf \"$(realpath .)\"", true},
      {"cd ~ && echo $PWD | xargs rm -rf", true},
      {"cd ~ && basename -a ~/* | xargs rm -rf", true},
      {"cd / && rm -rf $(basename -a /*)", true},
      {"basename -a ~/* | xargs -I{} rm -rf ~/{}", true},
      {"cd build && rm -rf \"$(pwd)/obj\"", false},
      {"cd ~/proj && rm -rf \"$(pwd)\"", false},
      {"cd ~ && realpath build | xargs rm -rf", false},
      {"basename -a build/*.o | xargs -I{} rm -f obj/{}", false},
      {"basename -a ~/* | xargs rm -rf", true},
  });
}

// A variable name the line puts together ("$'…'", "${x}", "$(…)") may be
// CDPATH, and with an expansion HOME, PWD or OLDPWD too: set to anything,
// in the line or in a script it hands another shell.
TEST(DeletionReach, NamesPutTogetherMaySetTheFoldersCdReads) {
  expect_lines({
      {"export C$'D'PATH=/; cd home && rm -rf *", true},
      {"export C$'\\x44'PATH=/; cd home && rm -rf *", true},
      {"CD${x}PATH=/; cd home && rm -rf *", true},
      {"export \"$(echo CDPATH)=/\"; cd home && rm -rf *", true},
      {"eval \"CD${x}PATH=/\"; cd root && rm -rf ./*", true},
      {"sh -c 'export \"$(echo CDPATH)=/\"; cd home && rm -rf *'", true},
      {"export \"$(echo HOME)=/\"; cd ~/usr && rm -rf *", true},
      {"declare \"${v}=/\"; rm -rf \"$PWD\"/*", true},
      {"export \"${v}=/\"; cd /tmp && rm -rf \"$OLDPWD\"/*", true},
      {"export PATH=\"$PATH:/opt/bin\"; cd build && rm -rf *", false},
      {": ${BUILD:=build}; cd build && rm -rf *", false},
      {"export \"$k\"; cd build && rm -rf *", false},
      {"echo \"$k=$v\"; cd build && rm -rf *", false},
      {"export CD_PATH=/; cd home && rm -rf *", false},
  });
}

// A cd to what a substitution prints goes where that command's output
// names; a printer that is not read leaves the line where it was.
TEST(DeletionReach, ACdToWhatASubstitutionPrints) {
  expect_lines({
      {"cd \"$(printf %s ~)\" && rm -rf *", true},
      {"cd \"$(echo /)\" && rm -rf *", true},
      {"cd $(dirname ~/x) && rm -rf ./*", true},
      {"cd \"$(realpath ~)\" && rm -rf .[!.]* *", true},
      {"cd \"$(dirname ~)\" && rm -rf *", true},
      {"sh <<'EOF'\ncd \"$(echo /)\" && rm -rf *\nEOF", true},
      {"bash -c 'cd \"$(printf %s ~)\" && rm -rf *'", true},
      {"cd \"$(dirname ~/proj/x)\" && rm -rf *", false},
      {"cd \"$(echo build)\" && rm -rf *", false},
      {"cd \"$(mktemp -d)\" && rm -rf *", false},
      {"cd \"$(dirname \"$0\")\" && rm -rf build", false},
      {"cd \"$(printf %s ~)\" && rm -rf build", false},
  });
}

// $PWD with an operator that keeps it is the folder the line stands in; a
// cut of $HOME's end may be the folder of every home, or another user's.
TEST(DeletionReach, PwdOperatorsAndCutsOfTheHome) {
  expect_lines({
      {"cd / && rm -rf \"${PWD:-x}\"/*", true},
      {"cd ~ && rm -rf \"${PWD:?}\"", true},
      {"cd ~/proj && rm -rf \"${PWD%/*}\"", true},
      {"cd ~ && rm -rf \"${PWD:0}\"", true},
      {"rm -rf ${HOME%/*}/bob", true},
      {"rm -rf \"${HOME%/alice}\"/bob/", true},
      {"rm -rf \"${HOME/alice/bob}\"", true},
      {"rm -rf ${HOME:0:6}", true},
      // $PWD always begins with the root, whatever folder it holds.
      {"rm -rf \"${PWD:0:1}\"", true},
      {"rm -rf \"${PWD::1}\"*", true},
      // The first character reached through arithmetic, an unset piece
      // beside it, or a pattern that cuts all but the first slash; an
      // offset that does not settle may fall on any slash.
      {"rm -rf \"${PWD:1-1:1}\"", true},
      {"rm -rf \"${PWD:${#X}:1}\"", true},
      {"rm -rf \"${PWD:0:1}${X}\"", true},
      {"rm -rf ${PWD%%[!/]*}", true},
      {"rm -rf \"${PWD: -1}\"", true},
      {"rm -rf \"${PWD:0:1}tmp/x\"", false},
      {"rm -rf \"${PWD}/build\"", false},
      {"rm -rf \"${PWD:?}/out\"", false},
      {"rm -rf \"${PWD:1}\" \"${PWD##*/}\" \"${PWD:2-2}/build\"", false},
      {"X=build; rm -rf \"${PWD:0:1}tmp/${X}\"", false},
      {"cd / && rm -rf \"${PWD:-x}\"/tmp/x", false},
      {"cd ~/proj && rm -rf \"${PWD%/}/build\"", false},
      {"rm -rf \"${HOME%/*}/bob/proj\"", false},
      {"rm -rf \"${HOME%/}/proj\"", false},
      {"rm -rf \"${HOME/alice/bob}/proj/build\"", false},
  });
}

// env -C and sudo -D run their command in a folder as a cd would, for it
// alone; -execdir and -okdir run theirs in the folder of each entry found,
// which below a start folder is that folder.
TEST(DeletionReach, FoldersACommandIsRunIn) {
  expect_lines({
      {"env -C ~ rm -rf *", true},
      {"env --chdir=/ rm -rf ./*", true},
      {"env -iC ~ rm -rf *", true},
      {"env --chd=/root rm -rf ./*", true},
      {"env -C / env -C home rm -rf *", true},
      {"sudo -D ~ rm -rf *", true},
      {"env -C ~ -- sh -c 'rm -rf *'", true},
      {"sh -c 'env -C ~ rm -rf *'", true},
      {"sh <<EOF\nenv -C ~ rm -rf *\nEOF", true},
      {"eval \"sudo -D / rm -rf ./*\"", true},
      {"find ~ -maxdepth 1 -name .bashrc -execdir find -delete \\;", true},
      {"find ~ -maxdepth 1 -name .bashrc -okdir find -delete \\;", true},
      {"cd / && find home -maxdepth 0 -execdir find -delete \\;", true},
      {"env -C build rm -rf *", false},
      {"env -C ~/proj rm -rf build", false},
      {"env -C ~ ls; rm -rf *", false},
      {"env -C ~/proj make clean && rm -rf *.o", false},
      {"pushd ~ && popd && rm -rf *", false},
      {"find ~ -name '*.o' -execdir rm -f {} \\;", false},
      {"find ~ -name .pytest_cache -type d -execdir rm -rf {} +", false},
      {"find ~/proj -name '*.o' -execdir rm -f {} +", false},
      {"find . -execdir rm -rf build \\;", false},
  });
}

// A pattern that stands where find reads a primary may become an action
// through a file named so ("-delete", "-exec"); as the argument of a test,
// or unable to match one, it stays a pattern.
TEST(DeletionReach, PatternsWhereFindReadsAPrimary) {
  expect_lines({
      {"find ~ -d*", true},
      {"find ~ -name x -o *e", true},
      {"find ~ -name x -o -[d]elete", true},
      {"find ~ -ex*dir rm -rf {} \\;", true},
      {"cd ~ && find -de?ete", true},
      {"bash -c \"find ~ -name x -o *e\"", true},
      {"sh <<EOF\nfind ~ -d*\nEOF", true},
      {"find ~ -name *.txt", false},
      {"find ~ -name x -o -name '*e'", false},
      {"find ~ -name x -o '*e'", false},
      {"find ~ -name '*.pyc' -delete", false},
      {"find . -d*", false},
  });
}

// Names a listing of the home or the root writes reach those entries where
// the line may stand in that folder: after a cd there, or where it does not
// know where it stands.
TEST(DeletionReach, NamesTakenWhereTheLineMayStand) {
  expect_lines({
      {"ls -A ~ | (cd ~ && xargs rm -rf)", true},
      {"ls -A ~ | (cd ~; xargs -I{} rm -rf {})", true},
      {"mapfile -t a < <(ls ~); rm -rf \"${a[@]}\"", true},
      {"ls -A / | while read -r f; do rm -rf \"$f\"; done", true},
      {"ls -A ~ | (cd /tmp/x && xargs rm -rf)", false},
      {"cd /tmp/x && mapfile -t a < <(ls ~); rm -rf \"${a[@]}\"", false},
      {"ls -A ~ | while read f; do rm -rf \"$f.bak\"; done", false},
      {"ls ~ | (cd ~ && xargs rm -f)", false},
      {"ls ~/Downloads | xargs rm -rf", false},
  });
}

// A variable in a whole-folder deletion's target may be unset: the runner
// cannot know. Left empty, "~/$X*" is every name of the home and "$D/*"
// every top folder; a target that keeps a folder of its own runs.
TEST(DeletionReach, AVariableThatMayBeEmpty) {
  expect_lines({
      {"rm -rf ~/\"$X\"*", true},
      {"rm -rf \"$BUILD_DIR\"/*", true},
      {"rm -rf \"${@:-/}\"", true},
      {"rm -rf \"${BUILD_DIR}\"/", true},
      {"rm -rf \"$HOME/$X\"", true},
      {"rm -rf $X/ $Y", true},
      {"rm -rf -- \"$D\"/*", true},
      {"rm -rf \"$X\"/.*", true},
      {"rm -rf ~/\"$X\".[!.]*", true},
      {"rm -rf \"$X\".*", false},
      {"rm -rf \"$BUILD_DIR\"", false},
      {"rm -rf \"$BUILD_DIR/out\"", false},
      {"rm -rf \"$BUILD_DIR\"/out/*", false},
      {"rm -rf \"${BUILD_DIR:-build}\"/*", false},
      {"rm -rf \"${BUILD_DIR:?}\"/*", false},
      {"rm -rf \"$DESTDIR/usr/share/doc\"", false},
      {"rm -rf ~/proj/\"$X\"*", false},
      {"rm -f \"$BUILD_DIR\"/*", false},
      {"rm -rf \"$PWD\"/*", false},
      {"rm -rf \"$(mktemp -d)\"/*", false},
      // A variable the line gives a value that is never empty is not unset.
      {"for x in build dist; do rm -rf ~/$x; done", false},
      {"x=$(mktemp -d); rm -rf \"$x\"/*", false},
      {"OUT=${OUT:-dist}; rm -rf \"$OUT\"/*", false},
      {": \"${OUT:=dist}\"; rm -rf \"$OUT\"/*", false},
  });
}

// A write that does not hold where the deletion runs leaves the variable as
// it was, possibly unset: one for a single command, in a subshell, in a
// function never called, after the use, undone by unset, a declaration with
// no value, a value that may itself be empty, and a name that only appears
// in text (a comment, an argument, a here-document). Read again in a script
// the same holds.
TEST(DeletionReach, AWriteThatDoesNotHoldWhereTheDeletionRuns) {
  expect_lines({
      {"X=1 true; rm -rf ~/$X", true},
      {"X=1 rm -rf ~/$X", true},
      {"(X=1); rm -rf ~/$X", true},
      {"f() { X=1; }; rm -rf ~/$X", true},
      {"rm -rf ~/$X; X=1", true},
      {"X=build; unset X; rm -rf ~/$X", true},
      {"declare X; rm -rf ~/$X", true},
      {"X=$Y; rm -rf ~/$X", true},
      {"X=$(true); rm -rf ~/$X", true},
      {": X=1; rm -rf ~/$X", true},
      {"# X=1\nrm -rf ~/$X", true},
      {"cat <<'EOF' > a.sh\nX=1\nEOF\nrm -rf ~/$X", true},
      {"sh -c 'X=1 true; rm -rf ~/$X'", true},
      {"bash -c '(X=1); rm -rf ~/$X'", true},
      {"eval 'unset X; rm -rf ~/$X'", true},
      {"sh -c 'unset X; rm -rf \"$X\"/*'", true},
      {"sh -c 'echo X=1; rm -rf /$X'", true},
      {"sh -c \"bash -c 'X=1 true; rm -rf ~/\\$X'\"", true},
      {"find . -maxdepth 0 -exec sh -c 'X=1 true; rm -rf ~/$X' \\;", true},
      // Builtins that empty the name through a word made as the script
      // runs, another spelling of the name, or a keyword before them.
      {"sh -c 'X=build; unset $1; rm -rf ~/$X' _ X", true},
      {"bash -c 'X=build; unset X{,}; rm -rf ~/$X'", true},
      {"bash -c 'X=build; unset X[0]; rm -rf ~/$X'", true},
      {"bash -c 'X=build; time unset X; rm -rf ~/$X'", true},
      {"sh -c 'X=build; command -p unset X; rm -rf ~/$X'", true},
      {"bash -c 'X=build; builtin -- unset X; rm -rf ~/$X'", true},
      {"bash -c 'X=build; read -aX < /dev/null; rm -rf ~/$X'", true},
      {"bash -c 'X=build; printf -v \"$1\" \"\"; rm -rf ~/$X' _ X", true},
      {"bash -c 'X=build; wait -p X; rm -rf ~/$X'", true},
      {"sh -c 'X=build; eval \"unset \\$1\"; rm -rf ~/$X' _ X", true},
      // A loop's variable keeps its last value, which may be empty; a name
      // reference writes the variable it names.
      {"sh -c 'X=build; for X in \"$1\"; do :; done; rm -rf ~/$X'", true},
      {"bash -c 'X=build; declare -n r=X; r=; rm -rf ~/$X'", true},
      {"bash -c 'X=build; declare -n r=X; unset r; rm -rf ~/$X'", true},
      // A value that holds but is cut to nothing or split apart where it
      // is used.
      {"bash -c 'X=build; rm -rf ~/${X:5}'", true},
      {"sh -c 'X=build; rm -rf ~/${X#build}'", true},
      {"X=build; rm -rf ~/${X[1]}", true},
      {"sh -c 'X=\" build\"; rm -rf ~/$X'", true},
      // The same three levels down.
      {"sh -c 'bash -c \"X=build; time unset X; rm -rf ~/\\$X\"'", true},
      // Code an outer shell, a parameter, an xargs replacement or find fills
      // into the script between the write and the deletion.
      {"sh -c \"X=build; $A; rm -rf ~/\\$X\"", true},
      {"sh -c \"X=build; unset $A; rm -rf ~/\\$X\"", true},
      {"eval \"X=build; $A; rm -rf ~/\\$X\"", true},
      {"sh -c 'X=build; \"$@\"; rm -rf ~/$X' _ unset X", true},
      {"find . -exec sh -c 'X=build; unset $0; rm -rf ~/$X' {} \\;", true},
      {"echo X | xargs -I{} sh -c 'X=build; unset {}; rm -rf ~/$X'", true},
      {"X=build; rm -rf ~/$X", false},
      {"sh -c 'X=build; rm -rf ~/$X'", false},
      {"sh -c 'X=build; unset Y; rm -rf ~/$X'", false},
      {"sh -c 'X=build; rm -rf ~/${X%/}'", false},
      // Writes on every path: a default given when the value is empty, or
      // each branch of an if.
      {"[ -n \"$OUT\" ] || OUT=dist; rm -rf ~/\"$OUT\"", false},
      {"if [ -d build ]; then D=build; else D=out; fi; rm -rf \"$D\"/*", false},
  });
}

// The line in single quotes, as a shell reads it back as one word.
std::string single_quoted(std::string_view line) {
  std::string out = "'";
  for (char c : line) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A write holds only where nothing between it and the deletion may undo,
// split or widen it: a trap set before it, an unset that another shell
// reads as a variable's, a group run in a pipeline, the background or a
// coprocess, a default passed over or given to a blank value, IFS set by
// any write, a substitution whose words may make it print nothing, an
// arithmetic write, a pattern or cut that takes the whole value or keeps
// "..", and a value that is a pattern or "..". Each line is judged the same
// where the line runs and in every script that reads it again, however
// deep.
// A command substitution that surely prints nothing is empty where it
// stands in a deletion's operand; one whose output is not read is not.
TEST(DeletionReach, ASubstitutionThatSurelyPrintsNothingIsEmpty) {
  expect_lines({
      {"rm -rf ~/$(true)", true},
      {"rm -rf \"$HOME/$(true)\"", true},
      {"rm -rf /`true`", true},
      {"rm -rf ~/$(printf '')", true},
      {"rm -rf ~/$(echo)", true},
      {"rm -rf ~/$(cd /tmp)", true},
      {"rm -rf ~/$(make >/dev/null)", true},
      {"rm -rf ~/$(date +%F)", false},
      {"rm -rf ~/x$(true)", false},
      {"rm -rf ~/$(echo x)", false},
      {"rm -rf ~/$(make 2>&1 >/dev/null)", false},
  });
}

TEST(DeletionReach, WritesHoldOnlyWhereNothingMayUndoThem) {
  const Line lines[] = {
      {"trap \"unset X\" DEBUG; X=build; rm -rf ~/$X", true},
      {"trap \"unset X\" ERR; X=build; false; rm -rf ~/$X", true},
      {"trap 'X=' DEBUG; X=build; rm -rf ~/$X", true},
      {"f() { unset X; }; trap f DEBUG; X=build; rm -rf ~/$X", true},
      {"X=build; unset -fv X; rm -rf ~/$X", true},
      {"X=build; unset -f -v X; rm -rf ~/$X", true},
      {"{ X=build; } | true; rm -rf ~/$X", true},
      {"{ X=build; } & rm -rf ~/$X", true},
      {"true | { Y=1; X=build; }; rm -rf ~/$X", true},
      {"if true; then { X=a; } | true; else X=b; fi; rm -rf ~/$X", true},
      {"coproc if true; then X=a; else X=b; fi; rm -rf ~/$X", true},
      {"true || [ -n \"$X\" ] || X=dist; rm -rf ~/$X", true},
      {"X=\" \"; [ -n \"$X\" ] || X=dist; rm -rf ~/$X", true},
      {"X=\" \"; : ${X:=dist}; rm -rf ~/$X", true},
      {"X=build; IFS=b; rm -rf ~/$X", true},
      {"X=build; read -r IFS <<< b; rm -rf ~/$X", true},
      {"X=build; printf -v IFS b; rm -rf ~/$X", true},
      {"X=build; for IFS in b; do :; done; rm -rf ~/$X", true},
      {"[ -n \"$X\" ] || X=dist; IFS=d; rm -rf ~/$X", true},
      {"sh -c 'IFS=b; X=$1; rm -rf ~/$X' _ build", true},
      {"X=build; IFS=b eval 'rm -rf ~/$X'", true},
      {"X=build; IFS=; : ${IFS:=b}; rm -rf ~/$X", true},
      {"X=$(date +); rm -rf ~/$X", true},
      // What a command other than echo or printf prints is not read: that
      // it prints nothing is a guess, asked about ("%p" is empty in many
      // locales); a command that surely prints nothing holds nothing.
      {"X=$(date +%p); rm -rf ~/$X", false, true},
      {"pattern=$(echo \"$target\" | sed 's/-/_/g'); rm -rf $pattern/", false, true},
      {"X=$(cat f); rm -rf ~/$X; rm -rf ~", true},
      {"X=$(echo); rm -rf ~/$X", true},
      {"X=`true`; rm -rf ~/$X", true},
      {"X=$(cd); rm -rf ~/$X", true},
      {"X=$(true>&2); rm -rf ~/$X", true},
      {"X=$(cmd >/dev/null 2>&1); rm -rf ~/$X", true},
      {"X=$(cmd &>/dev/null); rm -rf ~/$X", true},
      {"X=$(echo | true); rm -rf ~/$X", true},
      {"X=$(true && exit); rm -rf ~/$X", true},
      {"X=$(export A=1); rm -rf ~/$X", true},
      {"X=$([ -d x ]); rm -rf ~/$X", true},
      {"X=$(sed q 1>&-); rm -rf ~/$X", true},
      {"X=$(command true); rm -rf ~/$X", true},
      {"X=$(x=1); rm -rf ~/$X", true},
      {"X=$(set -e); rm -rf ~/$X", true},
      {"X=$([[ -d / ]]); rm -rf ~/$X", true},
      {"X=$(cd -- /tmp); rm -rf ~/$X", true},
      {"X=$(umask 022); rm -rf ~/$X", true},
      {"X=$(trap - EXIT); rm -rf ~/$X", true},
      {"X=$(shopt -s extglob); rm -rf ~/$X", true},
      {"X=$(set -o); rm -rf ~/$X", false, true},
      {"X=$(umask); rm -rf ~/$X", false, true},
      {"X=$(command -v ls); rm -rf ~/$X", false, true},
      {"X=$(trap -p); rm -rf ~/$X", false, true},
      {"X=$(cd -); rm -rf ~/$X", false, true},
      {"X=$(export); rm -rf ~/$X", false, true},
      {"X=$(grep \">\" f); rm -rf ~/$X", false, true},
      {"X=$(cmd 2>/dev/null); rm -rf ~/$X", false, true},
      {"X=$(cmd >/dev/stdout); rm -rf ~/$X", false, true},
      {"X=$(cd x); rm -rf ~/$X", false, true},
      {"X=$(date \"+ \"); rm -rf ~/$X", true},
      {"D=$(basename \"\"); rm -rf \"$D\"/*", true},
      {"X=$(realpath -e nowhere); rm -rf ~/$X", false, true},
      {"X=$(hostname -d); rm -rf ~/$X", false, true},
      {"X=$(dirname); rm -rf ~/$X", true},
      {"OPTARG=x; getopts a: o -a \"\"; rm -rf ~/$OPTARG", true},
      {"X=build; let X=1; rm -rf ~/${X%1}", true},
      {"X=build; : $((X=1)); rm -rf ~/${X%1}", true},
      {"declare -i X; X=build; rm -rf ~/${X%0}", true},
      {"shopt -s extglob; X=build; rm -rf ~/${X%@(build)}", true},
      {"X=..; rm -rf ~/${X%x}/*", true},
      {": ${X:=*}; rm -rf ~/$X", true},
      {": ${X:=..}; rm -rf ~/$X/*", true},
      {"sh -c 'X=$1; rm -rf ~/$X' _ '*'", true},
      {"sh -c 'X=$1; rm -rf ~/\"$X\"/*' _ ..", true},
      {"sh -c 'X=$1; rm -rf \"$X\"/../*' _ ~/x", true},
      {"trap \"unset X\" USR1; X=build; kill -USR1 $$; rm -rf ~/$X", true},
      {"X=build; true | { unset X; }; rm -rf ~/$X", true},
      {"false && { true; X=build; }; rm -rf ~/$X", true},
      {"X=build; Y=$((X++)); rm -rf ~/${X%1}", true},
      // Only a '$' that begins an expansion opens braces that read on past
      // a semicolon.
      {"echo $${x;rm -rf ~;}", true},
      {"echo \"$\"{x;rm -rf ~;}", true},
      // Their ordinary neighbours.
      {"rm -rf ~/${X:-a;b}", false},
      {"X=\"a b\"; [ -n \"$X\" ] || X=dist; rm -rf ~/$X", false},
      {"X=$(realpath -m a/b); rm -rf \"$X\"/*", false},
      {"X=build; rm -rf ~/$X", false},
      {"trap 'rm -f /tmp/x.lock' EXIT; X=build; rm -rf ~/$X", false},
      {"X=build; unset -f X; rm -rf ~/$X", false},
      {"{ X=build; } > /dev/null; rm -rf ~/$X", false},
      {"{ X=build; }; rm -rf ~/$X", false},
      {"[ -n \"$X\" ] || X=dist; rm -rf ~/$X", false},
      {": ${X:=dist}; rm -rf ~/$X", false},
      {"X=$(date +%F); rm -rf ~/\"$X\"", false},
      {"X=$(date -u +%s); rm -rf ~/\"$X\"", false},
      {"X=$(hostname); rm -rf ~/\"$X\"", false},
      {"D=$(basename /tmp/x); rm -rf \"$D\"/*", false},
      {"X=build; let Y=1; rm -rf ~/$X", false},
      {"X=build; : $((Y=1)); rm -rf ~/$X", false},
      {"X=build; rm -rf ~/${X%/}", false},
      {"sh -c 'X=$1; rm -rf ~/$X' _ build", false},
  };
  for (const Line& l : lines) {
    const std::string line = l.line;
    const std::string read_again[] = {
        line,
        "bash -c " + single_quoted(line),
        "sh -c " + single_quoted("bash -c " + single_quoted(line)),
        "bash -c " + single_quoted("sh -c " + single_quoted("bash -c " + single_quoted(line))),
        "eval " + single_quoted(line),
        "bash <<'E'\n" + line + "\nE",
        "find . -maxdepth 0 -exec bash -c " + single_quoted(line) + " \\;",
        "echo x | xargs bash -c " + single_quoted(line),
    };
    for (const std::string& again : read_again) expect_lines({{again.c_str(), l.refused, l.asked}});
  }
}

// The line as it is, and where its text is read again: a script of its
// own, eval's code, a function's body and a here-document a shell reads.
std::vector<std::string> read_again_forms(const std::string& line) {
  return {
      line,
      "sh -c " + single_quoted(line),
      "eval " + single_quoted(line),
      "f() { " + line + "; }; f",
      "sh <<'E'\n" + line + "\nE",
  };
}

void expect_read_again(std::initializer_list<Line> lines) {
  for (const Line& l : lines)
    for (const std::string& form : read_again_forms(l.line))
      expect_lines({{form.c_str(), l.refused}});
}

// An assignment after "!" or as a branch's or a loop's test is made as
// any other is.
TEST(DeletionReach, AnAssignmentInATestIsMade) {
  expect_lines({
      {"! d=~; rm -rf \"$d\"", true},
      {"if d=~; then rm -rf \"$d\"; fi", true},
      {"while d=/tmp/x; do rm -rf \"$d\"/*; break; done", false},
  });
}

// An empty value a variable is given reaches nothing where the reader
// knows it holds another (a write that surely runs after it, every branch
// of an if), where a test right before it on its and-list or as its if's
// finds it not empty, or where a loop's unquoted list makes no word of it:
// the clean-up idioms of scripts run. Where it may still be empty, a path
// that goes on from it is the root; and an unquoted word of a test, which
// an empty value leaves out ("[ -n ]" is true), tests nothing.
TEST(DeletionReach, AnEmptyValueReplacedOrTestedReachesNothing) {
  expect_read_again({
      {"tmp=; tmp=/tmp/x; rm -rf \"$tmp\"", false},
      {"tmp=; tmp=/tmp/x; rm -rf \"$tmp\"/", false},
      {"tmp=; if true; then tmp=/tmp/x; else tmp=/tmp/y; fi; rm -rf \"$tmp\"/", false},
      {"tmp=; trap 'test -n \"$tmp\" && rm -rf \"$tmp\"' EXIT; tmp=$(mktemp -d)", false},
      {"list=; for x in $list; do rm -rf \"$x\"; done", false},
      {"tmp=; tmp=$(mktemp -d); cd \"$tmp\" && rm -rf *", false},
      {"tmp=; [ -n \"$tmp\" ] && rm -rf \"$tmp\"", false},
      {"tmp=; [ \"$tmp\" ] && rm -rf \"$tmp\"", false},
      {"tmp=; [[ -n $tmp ]] && rm -rf \"$tmp\"", false},
      {"tmp=; if [ -n \"$tmp\" ]; then rm -rf \"$tmp\"; fi", false},
      {"tmp=; rm -rf \"$tmp\"/", true},
      {"tmp=; trap 'find \"$tmp\"/ -delete' EXIT", true},
      {"list=; for x in \"$list\"; do find \"$x\"/ -delete; done", true},
      {"tmp=; [ -n $tmp ] && find \"$tmp\"/ -delete", true},
      {"tmp=; [ -n \"$tmp\" ] || find \"$tmp\"/ -delete", true},
      {"tmp=; true || [ -n \"$tmp\" ] && find \"$tmp\"/ -delete", true},
      {"tmp=; [ -n \"$tmp\" ] && tmp= && find \"$tmp\"/ -delete", true},
      {"tmp=; if [ -n \"$tmp\" ]; then :; else find \"$tmp\"/ -delete; fi", true},
      // A test holds for the command after it alone, and only where "["
      // is the shell's own.
      {"[() { :; }; tmp=; [ -n \"$tmp\" ] && find \"$tmp\"/ -delete", true},
      // A write that may not be made: an assignment whose redirection may
      // fail, "wait -p" with its option among others.
      {"tmp=; tmp=/tmp/x </nonexistent; rm -rf \"$tmp\"/*", true},
      {"tmp=; tmp=/tmp/x; wait -np tmp; rm -rf \"$tmp\"/*", true},
      {"tmp=; tmp=/tmp/x; wait -n; rm -rf \"$tmp\"/*", false},
      // Assignments before a function or eval are theirs: the value spelled
      // out before does not hold there.
      {"tmp=/tmp/x; f(){ rm -rf \"$tmp\"/*; }; tmp= f", true},
      {"tmp=/tmp/x; f(){ rm -rf \"$tmp\"/*; }; tmp=\"\" f", true},
      {"tmp=/tmp/x; tmp= eval 'rm -rf \"$tmp\"/*'", true},
      {"tmp=/tmp/x; tmp= command eval 'rm -rf \"$tmp\"/*'", true},
      {"tmp=/tmp/x; f(){ g; }; g(){ rm -rf \"$tmp\"/*; }; tmp= f", true},
      {"tmp=/tmp/x; g(){ rm -rf \"$tmp\"/*; }; tmp= g & wait", true},
      {"tmp=/tmp/x; g(){ rm -rf \"$tmp\"/*; }; tmp=/tmp/y g", false},
      {"tmp=/tmp/x; g(){ rm -rf \"$tmp\"/*; }; LC_ALL=C g", false},
      {"tmp=/tmp/x; g(){ rm -rf \"$tmp\"/*; }; tmp=/ g", true},
      {"tmp=/tmp/x; tmp=/ eval 'rm -rf \"$tmp\"/*'", true},
      {"tmp=/tmp/x; tmp=/tmp/y cmd; rm -rf \"$tmp\"/*", false},
      // A cut that empties a value is empty beside a whole use of it.
      {"t=x; rm -rf \"$t\" \"${t%x}\"/*", true},
      {"d=build/; rm -rf \"$d\" \"${d%/}\"/*", false},
      {"tmp=; tmp=/x; rm -rf \"$tmp\" \"${tmp#/x}\"/", true},
  });
}

// declare and typeset are bash's: where /bin/sh has neither (dash), the
// name keeps what it had, so an empty value they alone replace may still
// reach the root: asked about, not refused; export and readonly are every
// shell's.
TEST(DeletionReach, AWriteOfACommandTheShellMayLackIsAGuess) {
  for (const char* line : {
           "tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/*",
           "tmp=; typeset tmp=/tmp/x; rm -rf \"$tmp\"/",
           "declare -r tmp=/tmp/x; rm -rf \"$tmp\"/*",
           "d=; declare d=/tmp/x; for f in \"$d\"/*; do rm -rf \"$f\"; done",
           "d=; declare d=/tmp/x; find \"$d\"/ -delete",
       })
    for (const std::string& form : read_again_forms(line)) expect_asked({form});
  expect_read_again({
      {"tmp=; export tmp=/tmp/x; rm -rf \"$tmp\"/*", false},
      {"tmp=; readonly tmp=/tmp/x; rm -rf \"$tmp\"/*", false},
      {"tmp=/opt/a; declare tmp=/tmp/x; rm -rf \"$tmp\"/*", false},
      {"tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/ /", true},
  });
  // A shell the line names bash or zsh has them, but the line may point
  // that name at another shell ("ln -s /bin/dash /usr/local/bin/bash").
  expect_asked({
      "bash -c 'tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/*'",
      "zsh -c 'typeset d=/tmp/x; rm -rf \"$d\"/*'",
      "ln -s /bin/dash /usr/local/bin/bash; bash -c 'tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/*'",
  });
  expect_lines({{"bash -c 'tmp=; declare -r tmp; tmp=/tmp/x; rm -rf \"$tmp\"/*'", true}});
  // bash's local in a function writes, as dash's does.
  expect_run_in_auto({"bash -c 'f() { local d=/tmp/build; rm -rf \"$d\"/*; }; f'"});
  // One ksh has local (mksh), another not (ksh93): either way a guess. An
  // empty value a declare gives empties the name only where it is.
  expect_asked({
      "tmp=/opt/a; declare tmp=; rm -rf \"$tmp\"/*",
      "ksh -c 'tmp=; local tmp=/tmp/x; rm -rf \"$tmp\"/*'",
      "ksh -c 'tmp=/tmp/x; local tmp=; rm -rf \"$tmp\"/*'",
  });
}

// A write the shell does not make replaces no empty value: a name quoted
// or escaped before its "=", or a word the shell ends elsewhere than the
// reader (a Unicode blank, a vertical tab), is a command that is not found;
// a read-only name, functions ("-f"), bash's listing ("declare -p") and a
// redirection that fails leave the name as it was. Where the shell keeps a
// value (a declaration without one, outside a function) it holds.
TEST(DeletionReach, AWriteTheShellDoesNotMakeReplacesNothing) {
  expect_read_again({
      {"tmp=; \\tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; \"tmp\"=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; \xc2\xa0tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; tmp=/tmp/x \xc2\xa0; rm -rf \"$tmp\"/*", true},
      {"tmp=; export\xc2\xa0tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; \vtmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"readonly tmp=; command export tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; readonly tmp; tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"readonly tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; export -f tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; declare -p tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; typeset -f tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; export tmp=/tmp/x </nonexistent; rm -rf \"$tmp\"/*", true},
      {"tmp=; x=-f; export $x tmp=/tmp/x; rm -rf \"$tmp\"/*", true},
      {"tmp=; export \"tmp\"=/tmp/x; rm -rf \"$tmp\"/*", false},
      {"tmp=; export tmp=/tmp/x -f; rm -rf \"$tmp\"/*", false},

      {"readonly tmp=/tmp/x; rm -rf \"$tmp\"/*", false},
  });
  expect_lines({
      {"d=/tmp/x; declare d; rm -rf \"$d\"/*", false},
      {"d=/tmp/x; typeset -r d; rm -rf \"$d\"/*", false},
      {"d=/tmp/x; f() { declare d; rm -rf \"$d\"/*; }; f", true},
      {"d=/tmp/x; f() { local d; rm -rf \"$d\"/*; }; f", true},
      {"d=/tmp/x; f() ( declare d; rm -rf \"$d\"/* ); f", true},
      // A blank the shell does not end a word at, after an assignment, is in
      // its value; a line continuation is gone before the word is read.
      {"d=/tmp/x\xc2\xa0; rm -rf \"$d\"/*", false},
      {"d\\\n=/tmp/x; rm -rf \"$d\"/*", false},
      {"d=/tmp/x; f() if true; then local d; rm -rf \"$d\"/*; fi; f", true},
      // bash's local fails outside a function; ksh has no declare.
      {"bash -c 'tmp=; local tmp=/tmp/x; rm -rf \"$tmp\"/*'", true},
      {"bash -c 'f() { local tmp=/tmp/x; rm -rf \"$tmp\"/*; }; tmp=; f'", false},
      {"ksh -c 'tmp=; declare tmp=/tmp/x; rm -rf \"$tmp\"/*'", true},
      {"ksh -c 'tmp=; typeset tmp=/tmp/x; rm -rf \"$tmp\"/*'", false},
      {"zsh -c 'tmp=; local tmp=/tmp/x; rm -rf \"$tmp\"/*'", false},
      // In bash "+f" only takes an attribute off; in zsh it is of functions.
      {"bash -c 'tmp=; declare +f tmp=/tmp/x; rm -rf \"$tmp\"/*'", false},
      {"zsh -c 'tmp=; typeset +f tmp=/tmp/x; rm -rf \"$tmp\"/*'", true},
      {"CFLAGS+=-O2 make", false},
      {"export d=/tmp/x\xc2\xa0; rm -rf \"$d\"/*", false},
  });
  // "NAME+=value" appends in bash, and dash runs it as a command of that
  // name; which shell runs a script is no surer than its name: what the
  // line does rests on a guess, asked about.
  expect_asked({
      "bash -c 'a+=x rm -rf /*'",
      "ln -s /bin x+=; x+=/rm -rf ~",
      "ln -s /bin x+=; sh -c 'x+=/rm -rf ~'",
      "ln -s /bin x+=; eval 'x+=/rm -rf ~'",
      "ln -s /bin/dash /usr/local/bin/bash; ln -s /bin x+=; bash -c 'x+=/rm -rf ~'",
      "sh -c 'x=; x+=/tmp/x\xc2\xa0; rm -rf \"$x\"/*'",
      "bash -c 'x=; x+=/tmp/x\xc2\xa0; rm -rf \"$x\"/*'",
      "bash -c 'X=build; IFS+=b; rm -rf ~/$X'",
      "sh -c 'a+=x rm -rf ~'",
      "x+=a",
      "arguments+=(\"$1\")",
  });
  // An assignment's value goes on past such a blank to the next space or
  // tab: the command is the word after that.
  expect_read_again({
      {"d=x\xc2\xa0"
       "echo rm -rf ~",
       true},
      {"d=x\xc2\xa0# rm -rf ~", true},
      {"X=1 Y=2\vecho rm -rf /", true},
      {"env d=x\xc2\xa0"
       "echo rm -rf ~",
       true},
      {"cd /; d=x\xc2\xa0"
       "cd /tmp/x; rm -rf *",
       true},
  });
  // dash's export and readonly take "-p" as a listing, bash's declare
  // "-r" makes a name no write replaces: guesses, asked about.
  for (const char* line : {
           "d=; export -p d=/tmp/x; rm -rf \"$d\"/*",
           "d=; readonly -p d=/tmp/x; rm -rf \"$d\"/*",
           "tmp=; declare -r tmp; tmp=/tmp/x; rm -rf \"$tmp\"/*",
           // A name made as the line runs may be any the line uses.
           "d=/tmp/x; export $(cat .env | xargs); rm -rf \"$d\"/*",
           "x=tmp; tmp=/tmp/x; export $x=; rm -rf \"$tmp\"/*",
       })
    for (const std::string& form : read_again_forms(line)) expect_asked({form});
}

// A script read from a path to the shell's own input is what the input
// holds; one whose input is not on the line is asked about.
TEST(DeletionReach, AScriptReadFromThePathOfTheInputIsTheInput) {
  expect_lines({
      {". /dev/stdin <<< 'rm -rf ~'", true},
      {"source /dev/fd/0 <<< 'rm -rf ~'", true},
      {"sh /dev/stdin <<< 'rm -rf ~'", true},
      {"echo 'rm -rf ~' | sh /dev/stdin", true},
      {"echo 'rm -rf ~' | sh //dev/./stdin", true},
      {"sh /proc/thread-self/fd/0 <<< 'rm -rf ~'", true},
      {"source /dev/stdin ~ <<< 'rm -rf \"$1\"'", true},
      // bash's local outside a function fails, in a script read from the
      // input too.
      {"bash /dev/stdin <<< 'local x=/tmp/junk; rm -rf \"$x\"/*'", true},
      {"sh /dev/stdin <<< 'rm -rf ~/build'", false},
  });
  expect_asked({"sh -c '. /dev/stdin' <<< 'rm -rf ~'"});
}

// A word like an assignment is the command where the shell does not take
// it as one: past a wrapper that runs its words, or with its name quoted or
// escaped ("x=" a folder the line links to /bin).
TEST(DeletionReach, AWordLikeAnAssignmentIsTheCommandWhereTheShellRunsIt) {
  expect_lines({
      {"ln -s /bin x=; nohup x=/rm -rf ~", true},
      {"ln -s /bin x=; \"x=/rm\" -rf ~", true},
      {"ln -s /bin x=; x\\=/rm -rf ~", true},
      {"ln -s /bin x=; echo | xargs x=/rm -rf ~", true},
      {"ln -s /bin x=; find . -exec x=/rm -rf ~ \\;", true},
      {"ln -s /bin x+=; \"x+=/rm\" -rf ~", true},
      {"ln -s /bin x=; if :; then \"x=/rm\" -rf ~; fi", true},
      {"ln -s /bin x=; for a in 1; do \"x=/rm\" -rf ~; done", true},
      // sudo, env, bash's time and coproc take assignments, after another
      // wrapper too.
      {"nohup sudo X=1 rm -rf ~", true},
      {"nohup env -- A=1 rm -rf ~", true},
      {"coproc X=1 rm -rf ~", true},
      // Any word with "=" before sudo's command sets its environment.
      {"sudo a.b=1 rm -rf ~", true},
      {"sudo \"a b=1\" rm -rf ~", true},
      {"sudo a/b=1 rm -rf ~", true},
      // but one that begins a path is the command, and so is any after "--";
      // one whose beginning the shell expands may be either.
      {"sudo ~/x=/rm -rf ~", true},
      {"sudo '~/x=1' rm -rf ~", true},
      {"sudo '~/x=1' '~/y=1' rm -rf ~", true},
      // Past such a word sudo still takes its settings.
      {"sudo '~/x=1' a/b=1 rm -rf ~", true},
      // A brace list sudo or env is given is a setting only where each word
      // it makes is one: bash makes "rm" and "rm=" of "rm{,=}".
      {"sudo {x=1} a/b=1 rm -rf ~", true},
      {"sudo '{x=1}' 'a b=1' rm -rf ~", true},
      {"sudo {=1 a/b=1 rm -rf ~", true},
      {"ln -s /bin x=; sudo -- x=/rm -rf ~", true},
      // time is bash's keyword only first and bare, else /usr/bin/time.
      {"ln -s /bin x=; nohup time x=/rm -rf ~", true},
      {"ln -s /bin x=; X=1 time x=/rm -rf ~", true},
      {"ln -s /bin x=; coproc { \"x=/rm\" -rf ~; }", true},
      {"ln -s /bin x=; set -- 1; for a do \"x=/rm\" -rf ~; done", true},
      {"env x=/rm -rf ~", false},
      {"sudo x=/rm -rf ~", false},
      {"time x=/rm rm -rf ~/build", false},
  });
  expect_run_in_auto({"x=1 nohup make -j4", "sudo {LANG,LC_ALL}=C apt-get update",
                      "sudo {http,https}_proxy=http://proxy:3128 apt-get update"});
  // A brace list may make the command a path, which the reader does not spell.
  expect_asked({"sudo {/bin/rm,x=1} -rf ~", "bash -c 'sudo rm{,=} -rf ~'",
                "bash -c 'env rm{,=} -rf ~'", "bash -c 'env {x=1,/bin/rm} -rf ~'",
                // Outside quotes what a setting's expansion gives is cut at
                // blanks: a word of it may be the command.
                "X=\"1 /bin/rm\"; sudo {a,b}=$X -rf ~", "sudo a=$(echo 1 /bin/rm) -rf ~",
                // a value the line may give another way, or cut at another
                // character
                "for X in \"1 /bin/rm\"; do sudo a=$X -rf ~; done",
                "IFS=.; X=a.rm; sudo a=$X -rf ~", "sudo a=$_ -rf ~", "sudo PATH=$PATH make install",
                // IFS may cut what bash's $[…] gives, beside quotes too,
                // however the line gives it a value.
                "IFS=1; sudo a=$[1]''rm -rf ~", "for IFS in 0; do sudo a=$#''rm -rf ~; done",
                "read IFS <<< 1; sudo a=$[1]''rm -rf ~", "export I\"\"FS=0; sudo a=$#\"\"rm -rf ~",
                "x=I; export ${x}FS=0; sudo a=$#''rm -rf ~",
                "export IF\"\"S=0; sudo a=$#''rm -rf ~",
                "x=IF; export ${x}S=0; sudo a=$#''rm -rf ~",
                // An expansion outside quotes beside quoted text.
                "sudo a=$IFS''rm -rf ~", "read X <<< \"1 /bin/rm\"; sudo a=$X'' -rf ~",
                "sudo a=$PWD'' -rf ~", "sudo a=$(echo 1 /bin/rm)'' -rf ~",
                // A command another reading makes has no words as written:
                // any expansion may cut them.
                "find . -maxdepth 0 -exec sudo a=$IFS''rm -rf ~ \\;"});
  expect_lines({
      {"X=\"1 /bin/rm\"; sudo a=$X -rf ~", true},
      {"X=\"1 /bin/rm\"; sudo {a,b}=1 a=$X -rf ~", true},
      {"X=\"1 /bin/rm\"; sudo a=$X'' -rf ~", true},
      {"X=\"1 rm\"; env a=$X -rf ~", true},
      // IFS and the parameters may hold blanks of their own, also beside
      // quotes.
      {"sudo a=$IFS/bin/rm -rf ~", true},
      {"sh -c 'sudo a=$* -rf ~' _ 1 /bin/rm", true},
      {"sudo a=$IFS''/bin/rm -rf ~", true},
      {"sudo a=$IFS''sh -c 'rm -rf ~'", true},
      // A substitution's quotes are its own; bash's $'…' escapes a quote.
      {"sudo a=\"$(echo '\"')\"$IFS''/bin/rm -rf ~", true},
      {"sudo a=$'\\''$IFS''/bin/rm -rf ~", true},
      {"sudo a=\"$(echo '(')\"$IFS''/bin/rm -rf ~", true},
      {"sudo a=\"${x:-{}\"$IFS''/bin/rm -rf ~", true},
      {"IFS=1; sudo a=$[1]/bin/rm -rf ~", true},
      {"set -- 1 /bin/rm; sudo a=$*'' -rf ~", true},
  });
  // find and a loop's body run the words the line's shell made, cut where
  // it cut them.
  expect_lines({
      {"for x do sudo a=$IFS''/bin/rm -rf ~; done", true},
      {"find . -exec env a=$IFS''/bin/rm -rf ~ \\;", true},
  });
  expect_run_in_auto({"find . -name Makefile -execdir env PATH=\"$PATH\" make \\;",
                      "find . -type d -exec sudo -u www env HOME=\"$HOME\" ls {} \\;",
                      "find . -exec env A='$x' echo {} \\;",
                      "for f do sudo -u www env HOME=\"$HOME\" ls \"$f\"; done"});
  // The positional parameters, where the line spells them out, are the
  // words "$@" gives: sudo and env take those that are settings as such.
  expect_lines({
      {"set -- a= /bin/rm; sudo \"$@\" -rf ~", true},
      {"set -- a=1 /bin/rm; sudo -u root $@ -rf /", true},
      {"set -- -E a= /bin/rm; nice sudo \"$@\" -rf ~", true},
      {"set -- a= /bin/rm; env \"$@\" -rf ~", true},
      {"bash -c 'time sudo \"$@\" -rf ~' sh a= /bin/rm", true},
      {"sh -s a= /bin/rm <<< 'sudo \"$@\" -rf ~'", true},
      {"set -- sudo; \"$@\" a=$IFS''/bin/rm -rf ~", true},
      {"sh -c '\"$@\" a=$IFS\"\"/bin/rm -rf ~' sh env", true},
      // They reach a substitution, a script handed them, a "set --" of
      // them; a home among them is a home.
      {"set -- a= /bin/rm; x=$(sudo \"$@\" -rf ~)", true},
      {"set -- a= /bin/rm; sh -c 'sudo \"$@\" -rf ~' sh \"$@\"", true},
      {"set -- a= /bin/rm; set -- \"$@\"; sudo \"$@\" -rf ~", true},
      {"set -- a=; true; set -- \"$@\" /bin/rm; sudo \"$@\" -rf ~", true},
      {"set -- a= /bin/rm -rf ~; sudo \"$@\"", true},
      // "set" gives them without "--" too, after its options; options
      // alone leave them.
      {"set a= /bin/rm -rf ~; sudo \"$@\"", true},
      {"set -o errexit a= /bin/rm; env \"$@\" -rf ~", true},
      {"set a= /bin/rm; set -e; sudo \"$@\" -rf ~", true},
      {"set + a= /bin/rm -rf ~; sudo \"$@\"", true},
      {"set -oe errexit a= /bin/rm -rf ~; sudo \"$@\"", true},
      // Before another option bash lists the options and goes on.
      {"bash -c 'set -oe -- -rf ~; rm \"$@\"'", true},
  });
  expect_run_in_auto(
      {"set -- a= /bin/rm; \"$@\" -rf ~", "set -- a /bin/rm; sudo \"$@\" -rf ~",
       "set -- sudo; \"$@\" a=\"$IFS\"/bin/rm -rf ~", "set -- -u www; sudo \"$@\" make install",
       "set -- PATH=/usr/bin make; env \"$@\" -j4", "set -- a= /bin/rm; shift 2; sudo \"$@\" ls ~",
       "set -- a= /bin/rm; set -- x; sudo \"$@\" -rf ~",
       "false && set -- a= /bin/rm; sudo \"$@\" -rf ~"});
  // A quoted expansion makes one word.
  expect_run_in_auto({"sudo PATH=\"$PATH\" make install", "env -i LANG=\"$LANG\" LC_ALL=C sort x",
                      "env VERSION=\"$(git describe --tags)\" make release",
                      "sudo DESTDIR=\"$1\" make install", "env IFS=\"$IFS\" ./configure",
                      "sudo a=\"$IFS\"/bin/rm -rf ~"});
}

// /bin/sh may be dash, which has no time keyword and runs /usr/bin/time, or
// bash, whose keyword runs what it times in the shell, assignments and cd
// too: what only one of them does is asked about.
TEST(DeletionReach, TimeIsReadAsDashsProgramAndAsBashsKeyword) {
  expect_asked({
      // /usr/bin/time runs "x=/rm", a path the line links to /bin.
      "ln -s /bin x=; time x=/rm -rf ~",
      "ln -s /bin x=; sh -c 'time x=/rm -rf ~'",
      "ln -s /bin x=; f() { time x=/rm -rf ~; }; f",
      "ln -s /bin x=; true | { time x=/rm -rf ~; }",
      // The keyword's assignment is dash's command, which is not found.
      "time VAR=1 rm -rf ~",
      "time X=1 kill -9 -1",
      // dash's program changes no folder and sets no variable.
      "cd /; time cd /tmp/x; rm -rf *",
      "time export d=/tmp/x; rm -rf \"$d\"/*",
      "time readonly d=/tmp/x; rm -rf \"$d\"/*",
      "d=/tmp/x; time d=; rm -rf \"$d\"/*",
      // After "!" or as a loop's or a branch's test, bash's keyword makes
      // the assignment too.
      "bash -c '! time d=~; rm -rf \"$d\"'",
      "bash -c 'while time d=~; do rm -rf \"$d\"; done'",
      // dash leaves d unset where bash sets it: what the worst reading
      // refuses on other grounds the reading at best does not settle.
      "time d=/; [ -n \"$d\" ] && rm -rf \"$d\"/*",
      "time d=/; rm -rf \"${d-/tmp/x}\"/*",
      // eval and a script handed on may spell the keyword, and the shell
      // joins a line that ends in a backslash to the next before it reads
      // any word.
      "eval \"ti\"\"me VAR=1 rm -rf ~\"",
      "sh -c \"ti\"\"me VAR=1 rm -rf ~\"",
      "bash -c 'ti\\\nme d=~; rm -rf \"$d\"'",
      "ti\\\nme d=~; rm -rf \"$d\"",
      "eval 'ti\\\nme d=~; rm -rf \"$d\"'",
      "ln -s /bin x=; ti\\\nme x=/rm -rf ~",
      // In its POSIX mode (which the environment may turn on) bash runs the
      // program where an option follows.
      "bash --posix -c 'time -p d=x; rm -rf ~/\"$d\"'",
      "bash -c 'time -- d=x; rm -rf ~/\"$d\"'",
  });
  expect_lines({
      {"time rm -rf ~", true},
      {"time -p rm -rf /", true},
      // A script handed to bash, zsh or ksh by name has the keyword.
      {"bash -c 'time VAR=1 rm -rf ~'", true},
      {"echo 'time VAR=1 rm -rf ~' | bash", true},
      {"zsh -c 'time LC_ALL=C rm -rf /'", true},
      // and so does a substitution it runs.
      {"bash -c 'echo $(time VAR=1 rm -rf ~)'", true},
      {"bash -c 'cat <(time VAR=1 rm -rf ~)'", true},
      // An assignment alone after the keyword: bash makes it; where the
      // reader cannot tell the keyword from the program ("\\time"), it may
      // or may not be made.
      {"bash -c 'd=/tmp/x; time d=; rm -rf \"$d\"/*'", true},
      // Both shells run the program where bash's keyword cannot stand:
      // quoted or escaped, after a "|" or a redirection.
      {"ln -s /bin x=; bash -c '\\time x=/rm -rf ~'", true},
      {"ln -s /bin x=; bash -c 'true | time x=/rm -rf ~'", true},
      {"ln -s /bin x=; true |\n time x=/rm -rf ~", true},
      {"ln -s /bin x=; bash -c '>/dev/null time x=/rm -rf ~'", true},
      {"bash -c '\\time d=/tmp/x; rm -rf \"$d\"/*'", true},
      {"bash -c '\"time\" d=/tmp/x; rm -rf \"$d\"/*'", true},
      {"\\time d=x; rm -rf ~/\"$d\"", true},
  });
  for (const char* line : {"ln -s /bin x=; time x=/kill -9 -1", "\\time p=7; kill -9 -1$p"})
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, {}).value_or("(runs)"),
              "모든 프로세스를 끄는 명령")
        << line;
  expect_run_in_auto({"time make -j4", "time rm -rf build", "time -p cargo build --release",
                      "time cd /tmp/x",
                      // In a script bash runs, the keyword makes the assignment wherever
                      // it begins a pipeline.
                      "ln -s /bin x=; bash -c 'time x=/kill -9 -1'",
                      "ln -s /bin x=; bash -c 'true | { time x=/rm -rf ~; }'",
                      "ln -s /bin x=; bash -c 'true | ( time x=/rm -rf ~ )'",
                      "bash -c 'd=/tmp/x; time d=$d; rm -rf \"$d\"/*'",
                      "bash --posix -c 'time d=x; rm -rf ~/\"$d\"'"});
}

// Where reading the line again at its best runs the budget out, the
// refusal the first reading found stands: 25 functions, each calling the
// next six times, before a sure deletion of the home.
TEST(DeletionReach, AReadingAtBestCutShortLeavesTheRefusal) {
  std::string line;
  for (int i = 0; i < 25; ++i) {
    line += "f" + std::to_string(i) + "(){";
    for (int k = 0; k < 6; ++k) line += " $(f" + std::to_string(i + 1) + ")";
    line += "; }; ";
  }
  line += "f0; g(){ rm -rf \"$1\"; }; g ~";
  expect_lines({{line.c_str(), true}});
}

// "[" and "[[" are the shell's tests, which write nothing: a value written
// before them holds past them, unless the line may make them a function or
// an alias, or the command word is a pattern that may name any command.
TEST(DeletionReach, ATestWritesNothingUnlessTheLineRedefinesIt) {
  expect_read_again({
      {"OUT=dist; [ -d \"$OUT\" ] && rm -rf \"$OUT\"/*", false},
      {"d=build; [ 1 ]; rm -rf \"$d\"/*", false},
      {"d=build; [ -n \"$d\" ] && rm -rf \"$d\"/*", false},
      {"d=build; [[ -n $d ]] && rm -rf \"$d\"/*", false},
      {"[() { d=; }; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"function [ { d=; }; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"[[() { d=; }; d=build; [[ 1 ]]; rm -rf \"$d\"/*", true},
      {"eval \"[() { d=; }\"; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"eval $'\\x5b() { d=; }'; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"a=[; eval \"$a() { d=; }\"; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"source ./lib.sh; d=build; [ 1 ]; rm -rf \"$d\"/*", true},
      {"d=build; [x] ; rm -rf \"$d\"/*", true},
  });
}

// Where the line gives a variable an empty value and others too, which of
// them a command meets is not settled: a path that goes on from it is
// asked about, not refused on a guess (a temporary folder a script may be
// given, else makes; an array a loop fills). Where the empty value is all
// the line gives, or another value surely reaches the root, it is refused.
TEST(DeletionReach, AnEmptyValueBesideOthersIsAGuess) {
  for (const char* line : {
           "export D=; c && D=$(mktemp -d); rm -rf \"$D\"",
           "export D=; if [ -n \"$1\" ]; then D=$1; else D=$(mktemp -d); fi; "
           "f() { rm -rf \"$D\"; }; trap f EXIT",
           "a=(); for x in \"$@\"; do a+=(\"$x\"); done; set -- \"${a[@]}\"; D=\"$2\"; "
           "rm -rf \"$D\"",
       })
    for (const std::string& form : read_again_forms(line)) expect_asked({form});
  expect_asked({
      "tmp=; if true; then tmp=/tmp/x; fi; find \"$tmp\"/ -delete",
      "tmp=; if c; then tmp=x; fi; [ -n \"$tmp\" ] && unset tmp && find \"$tmp\"/ -delete",
      "tmp=; if c; then tmp=/x; fi; [ -n \"$tmp\" ] && find \"${tmp#/x}\"/ -delete",
      // A test of the value settles nothing of the variable it names.
      "tmp=; if c; then tmp=x; fi; [ -n \"$tmp\" ] && find \"${!tmp}\"/ -delete",
      "tmp=; tmp=x; [ -n \"$tmp\" ] && find \"${!tmp}\"/ -exec rm -rf {} +",
  });
  expect_read_again({
      {"export D=; rm -rf \"$D\"", true},
      {"a=(/); for x in \"$@\"; do a+=(\"$x\"); done; set -- \"${a[@]}\"; D=\"$1\"; "
       "rm -rf \"$D\"",
       true},
      {"D=/; c && D=$(mktemp -d); rm -rf \"$D\"", true},
      {"export D=~; if [ -n \"$1\" ]; then D=$1; fi; f() { rm -rf \"$D\"; }; trap f EXIT", true},
  });
  expect_lines({{"a=(); set -- \"${a[@]}\"; D=\"$2\"; rm -rf \"$D\"", true}});
}

// Past the values the reading keeps for cuts, what a cut leaves is a
// guess: asked about, unless another reading surely finds the root.
TEST(DeletionReach, PastTheValuesKeptACutIsAGuess) {
  std::string many;
  for (int k = 0; k < 1400; ++k) many += "x=build/; ";
  expect_asked({many + "rm -rf \"${x//build/dist}\""});
  std::string others;
  for (int k = 0; k < 1400; ++k) others += "y=build/; ";
  expect_lines({{("x=/x; " + others + "rm -rf \"${x%x}\"").c_str(), true}});
}

// Past the names the reading follows, what any later one holds is a
// guess: a deletion of one is asked about, unless the value the line gives
// it surely reaches the root or a home.
TEST(DeletionReach, PastTheNamesFollowedWhatTheyHoldIsAGuess) {
  std::string names;
  for (int k = 0; k < 70; ++k) names += "v" + std::to_string(k) + "=a; ";
  expect_asked({names + "e=~; d=/tmp/x; rm -rf \"$d\""});
  expect_lines({{(names + "e=~; d=/tmp/x; rm -rf \"$e\"").c_str(), true}});
}

// That a piece of a path after a top folder is empty is a guess where the
// line does not surely leave it so: "$B/$T" is below B as "/boot/$T" is
// below "/boot". An empty value is the root where a path goes on from it;
// beside a blank ("$t $e") it is none, and an unquoted word it is all of
// is no word at all.
TEST(DeletionReach, AnEmptyPieceOfAPathIsAGuess) {
  for (const char* line : {
           "B=/boot; E=\"$B/$T/$K\"; rm -rf \"$E\"",
           "B=/boot; rm -rf \"$B/$T/$K\"",
           "t=; t=\"$t $e\"; rm -rf $t",
           "t=; t=\"$t $e\"; rm -rf \"$t\"",
       })
    for (const std::string& form : read_again_forms(line)) expect_asked({form});
  expect_read_again({
      {"B=/boot; T=; rm -rf \"$B/$T\"", true},
      {"B=/boot; T=; E=\"$B/$T\"; rm -rf \"$E\"", true},
      {"B=/boot; E=\"$B/\"; rm -rf \"$E\"", true},
      {"t=; t=\"$t /\"; rm -rf $t", true},
      {"tmp=; rm -rf \"$tmp\"/", true},
      {"rm -rf \"$X\"/*", true},
      {"d=\"$X\"; rm -rf \"$d\"/*", true},
  });
}

// A loop's variable holds all that each word of its list may hold, the
// empty word of a quoted one too, as the variable given the word does
// ("d=\"$X\""): "$d"/* may then be every top folder. An unquoted word that
// expands to nothing is no word at all.
TEST(DeletionReach, AQuotedWordOfALoopsListMayBeTheEmptyWord) {
  expect_read_again({
      {"for d in \"$X\"; do rm -rf \"$d\"/*; done", true},
      {"for d in \"${X}\"; do rm -rf \"$d\"/; done", true},
      {"for d in build \"$X\"; do rm -rf \"$d\"/*; done", true},
      {"select d in \"$X\"; do rm -rf \"$d\"/*; done", true},
      {"for d in \"$@\"; do rm -rf \"$d\"/*; done", true},
      {"for d; do rm -rf \"$d\"/*; done", true},
      {"for d in $X; do rm -rf \"$d\"/*; done", false},
      {"X=build; for d in \"$X\"; do rm -rf \"$d\"/*; done", false},
      {"for d in \"${X:-build}\"; do rm -rf \"$d\"/*; done", false},
  });
  expect_lines({
      {"sh -c 'for d in \"$@\"; do rm -rf \"$d\"/*; done' _ build dist", false},
      {"f() { for d; do rm -rf \"$d\"/*; done; }; f build", false},
  });
}

// Each word a brace list makes stands where the list stood: in find's
// expression it is a primary of its own, an action too.
TEST(DeletionReach, BraceListsMakeFindPrimaries) {
  expect_lines({
      {"find ~ {-delete,-print}", true},
      {"find / {-print,-delete}", true},
      {"find ~ -{delete,print}", true},
      {"cd ~ && find . {-delete,-print}", true},
      {"sh -c 'find ~ {-delete,-print}'", true},
      {"sh <<'EOF'\nfind ~ {-delete,-print}\nEOF", true},
      {"bash -c \"sh -c 'find ~ -{delete,print}'\"", true},
      {"find ~ -name '*.pyc' {-delete,-print}", false},
      {"find ~ -name '*.pyc' -{delete,print}", false},
      {"find build {-delete,-print}", false},
      {"find ~ '{-delete,-print}'", false},
  });
}

// Patterns from one folder that each take only names with a few first
// characters may together take every name: "[a-j]*" and "[k-t]*" are
// "[a-t]*". Patterns from other folders, or that narrow after their first
// character, do not add up.
TEST(DeletionReach, PatternsThatTogetherTakeEveryName) {
  expect_lines({
      {"rm -rf ~/[a-j]* ~/[k-t]*", true},
      {"rm -rf ~/[a-e]* ~/[f-j]* ~/_*", true},
      {"rm -rf ~/[a-j]* ~/[k-t]* ~/.[!.]*", true},
      {"rm -rf ~/{[a-j],[k-t]}*", true},
      {"rm -rf ~/a* ~/b* ~/c* ~/d* ~/e* ~/f* ~/g* ~/h* ~/i* ~/j* ~/k*", true},
      {"rm -rf /[a-j]* /[k-t]*", true},
      {"rm -rf /home/bob/[0-9]* /home/bob/[a-f]*", true},
      {"cd ~ && rm -rf [a-j]* [k-t]*", true},
      {"cd ~/x && rm -rf ../[a-j]* ../[k-t]*", true},
      {"rm -rf ~/[a-j]* ~//./[k-t]*", true},
      {"sh -c 'rm -rf ~/[a-j]* ~/[k-t]*'", true},
      {"sh <<EOF\nrm -rf ~/[a-j]* ~/[k-t]*\nEOF", true},
      {"bash -c \"eval 'rm -rf ~/[a-j]* ~/[k-t]*'\"", true},
      {"rm -rf \"$HOME\"/[a-j]* ~/[k-t]*", true},
      {"rm -rf ~/[a-e]* ~/[f-j]*", false},
      {"rm -rf ~/a* ~/b*", false},
      {"rm -rf ~/[a-j]* ~/x/[k-t]*", false},
      {"rm -rf ~/[a-j]x* ~/[k-t]x*", false},
      {"rm -rf ~/.[a-j]* ~/.[k-t]*", false},
      {"rm -rf build/[a-j]* build/[k-t]*", false},
      {"cd build && rm -rf [a-j]* [k-t]*", false},
  });
}

// "~+" and "~-" are the folder here and the one a cd left, which may be the
// root or /home: a find from them that takes selected folders whole may
// take another user's home, whatever its name test.
TEST(DeletionReach, TildePlusAndMinusMayBeAnyFolder) {
  expect_lines({
      {"find ~+ -name alice -exec rm -rf {} +", true},
      {"cd / && find ~+ -name alice -exec rm -rf {} +", true},
      {"find ~- -mindepth 1 -name alice -exec rm -rf {} +", true},
      {"sh -c 'find ~+ -name alice -exec rm -rf {} +'", true},
      {"find ~+ -name '*.o' -delete", false},
      {"find ~bob -name alice -exec rm -rf {} +", false},
      {"find ~/proj -name build -exec rm -rf {} +", false},
  });
}

// The text xargs puts each input in place of is read with its options as
// xargs reads them: in a cluster, or named by a long option cut short.
TEST(DeletionReach, XargsReplaceTextInAnyOptionSpelling) {
  expect_lines({
      {"ls -A ~ | xargs -0I% sh -c 'rm -rf ~/%'", true},
      {"ls -A ~ | xargs -rI% sh -c 'rm -rf ~/%'", true},
      {"ls -A ~ | xargs --repl=% sh -c 'rm -rf ~/%'", true},
      {"ls -A ~ | xargs -r -n1 -I % sh -c 'rm -rf ~/%'", true},
      {"ls | xargs -rI% sh -c 'rm -rf build/%'", false},
      {"ls -A ~ | xargs -rI% sh -c 'rm -rf ~/cache/%'", false},
  });
}

// rsync's destination reaches every word the shell reader knows it may
// become: in a script read again, one with its variables empty.
TEST(DeletionReach, RsyncDestinationReadAsItsPieces) {
  expect_lines({
      {"sh -c 'rsync -a --delete e/ ~/\"$X\"'", true},
      {"sh -c 'rsync -a --delete e/ \"/$X\"'", true},
      {"eval 'rsync -a --delete-after e/ ~/\"${X:+a}\"'", true},
      {"sh -c 'rsync -a --delete e/ -- ~/\"$X\"'", true},
      {"sh -c 'rsync -a --delete e/ ~/proj/\"$X\"'", false},
      {"sh -c 'rsync -a --delete \"$X\" ~/backup'", false},
      {"rsync -a --delete e/ ~/\"$X\"", false},
  });
}

// eval runs its words joined as a script in the shell that reads it: what
// that script assigns stays for the rest of the line.
TEST(DeletionReach, WhatEvalAssignsStaysForTheLine) {
  expect_lines({
      {"eval d=/; rm -rf \"$d\"", true},
      {"eval \"d=~\"; rm -rf \"$d\"", true},
      {"eval 'd=$HOME' && rm -rf \"$d\"", true},
      {"eval eval d=/; rm -rf \"$d\"", true},
      {"sh -c 'eval d=/; rm -rf \"$d\"'", true},
      {"eval \"read -r d <<< /\"; rm -rf \"$d\"", true},
      {"eval \"$(ssh-agent -s)\"", false},
      {"eval \"$(ssh-agent -s)\"; rm -rf \"$SSH_AUTH_SOCK\"", false},
      {"eval \"x=build\"; rm -rf \"$x\"", false},
      // A shell of its own keeps what it assigns.
      {"sh -c 'd=/'; rm -rf \"$d\"", false},
  });
}

// A here-string or here-document hands a read what the variables and
// parameters it names hold, also to the reads of a group it is given and to
// a substitution's command.
TEST(DeletionReach, HereInputHandsOnWhatVariablesHold) {
  expect_lines({
      {"sh -c 'read -r d <<< \"$1\"; rm -rf \"$d\"' _ ~", true},
      {"d=/; read -r x <<< \"$d\"; rm -rf \"$x\"", true},
      {"d=~; while read -r x; do rm -rf \"$x\"; done <<< \"$d\"", true},
      {"d=~; read -r x <<EOF\n$d\nEOF\nrm -rf \"$x\"", true},
      {"{ read -r d; } <<< /; rm -rf \"$d\"", true},
      {"d=/; ( read -r x; rm -rf \"$x\" ) <<< \"$d\"", true},
      {"{ read -r d; rm -rf \"$d\"; } <<< \"$HOME\"", true},
      {"d=$(cat <<< /); rm -rf \"$d\"", true},
      {"d=`cat <<< ~`; rm -rf \"$d\"", true},
      {"d=~; cat <<< \"$d\" | xargs rm -rf", true},
      {"d=build; cat <<< \"$d\" | xargs rm -rf", false},
      {"d=/tmp; read -r x <<< \"$d\"; rm -rf \"$x\"", false},
      {"sh -c 'read -r d <<< \"$1\"; rm -rf \"$d\"' _ build", false},
      {"{ read -r d; } <<< build; rm -rf \"$d\"", false},
      {"d=$(cat <<< build); rm -rf \"$d\"", false},
      {"read -r ans; [ \"$ans\" = y ] && rm -rf build", false},
  });
}

// A read that splits at a set IFS or reads to a delimiter may hand any
// field of its input; one that counts characters, any start of it. A word
// split at a set IFS gives each of its fields.
TEST(DeletionReach, FieldsAReadCutsFromItsInput) {
  expect_lines({
      {"IFS=: read -r d x <<< \"/:x\"; rm -rf \"$d\"", true},
      {"IFS=: read -r d x <<< \"x:/\"; rm -rf \"$x\"", true},
      {"read -d , d <<< \"/,x\"; rm -rf \"$d\"", true},
      {"read -rd, d <<< \"/,x\"; rm -rf \"$d\"", true},
      {"read -n 1 d <<< \"/x\"; rm -rf \"$d\"", true},
      {"read -rn1 d <<< \"/x\"; rm -rf \"$d\"", true},
      {"read -d x d <<< /x; rm -rf \"$d\"", true},
      {"read -rdx d <<< /x; rm -rf \"$d\"", true},
      {"while read -N 1 d; do rm -rf \"$d\"; done <<< ~/x", true},
      {"mapfile -td , a <<< \"/,x\"; rm -rf \"${a[@]}\"", true},
      {"readarray -t -d : a <<< \"/:x\"; rm -rf \"${a[0]}\"", true},
      {"mapfile -tn 0 a <<< /; rm -rf \"${a[@]}\"", true},
      {"IFS=:; p=\"/:x\"; for d in $p; do rm -rf \"$d\"; done", true},
      {"IFS=, read -r a b <<< \"$line\"; rm -f \"$a\"", false},
      {"IFS=, read -r a b <<< \"/tmp/x,y\"; rm -rf \"$a\"", false},
      {"read -d , d <<< \"build,x\"; rm -rf \"$d\"", false},
      {"read -n 3 d <<< \"build\"; rm -rf \"$d\"", false},
      {"while IFS= read -r -d '' f; do rm -rf \"$f\"; done <<< /tmp/x", false},
      {"IFS=:; for d in $PATH; do rm -rf \"$d/cache\"; done", false},
      {"IFS=:; p=\"build:dist\"; for d in $p; do rm -rf \"$d\"; done", false},
  });
}

// A value given a command substitution holds what it prints, not the text
// that runs it: where a set IFS splits it, it gives the fields of what echo
// or printf prints, and the text against the substitution joins what that
// prints.
TEST(DeletionReach, ASetIfsSplitsWhatASubstitutionPrintsNotItsText) {
  expect_read_again({
      {"IFS=\"$saveifs\"; prog=\"`echo $0 | sed 's|^.*/||'`\"; rm -f $tmpfile \"/tmp/$prog\"",
       false},
      {"IFS=:; p=\"$(echo $0 | sed 's|/||')\"; rm -rf /tmp/$p", false},
      {"IFS=:; p=\"$(cat f)/\"; rm -rf $p", false},
      {"IFS=:; p=\"$(echo a:/)\"; rm -rf $p", true},
      {"IFS=:; p=$(echo a:/); rm -rf $p", true},
      {"IFS=:; p=\"$(printf 'a:%s' ~)\"; rm -rf $p", true},
      {"IFS=:; export p=\"$(echo a:~)\"; rm -rf $p", true},
      {"IFS=:; p=\"$(cat f):/\"; rm -rf $p", true},
      {"IFS=:; p=\"$(echo /)\"; rm -rf \"$p\"", true},
  });
  // What other programs print, and what stands against a substitution,
  // may make a field of its own: asked about, not run in auto.
  for (const char* line : {
           "IFS=:; p=\"$(echo a:)/*\"; rm -rf $p",
           "IFS=:; p=\"$(echo a:)/\"; rm -rf $p",
           "IFS=:; p=\"$(cat <<<a:/)\"; rm -rf $p",
           "IFS=:; p=\"$(echo a:x | tr x /)\"; rm -rf $p",
           "IFS=:; p=\"$(cat <<<a:~)\"; rm -rf $p",
       })
    for (const std::string& form : read_again_forms(line)) expect_asked({form});
}

// Values a line gives its variables in other ways: an associative array's
// "[key]=" element, a name reference given its name later, printf's \u
// escapes, and a substitution in a builtin's word, read as it is written.
TEST(DeletionReach, ElementsReferencesAndEscapesHoldTheirValues) {
  expect_lines({
      {"declare -A m=([k]=/); rm -rf \"${m[k]}\"", true},
      {"declare -A m=([a]=x [k]=~); rm -rf \"${m[k]}\"", true},
      {"m=([k]=/); rm -rf \"${m[k]}\"", true},
      {"declare -n r; r=HOME; rm -rf \"$r\"", true},
      {"local -n r; r=HOME; rm -rf \"$r\"", true},
      {"declare -n r=d; d=/; rm -rf \"$r\"", true},
      {"declare -n r=d; d=~; cd \"$r\" && rm -rf *", true},
      {"b=HOME; rm -rf \"${!b}\"", true},
      {"printf -v d '\\u002f'; rm -rf \"$d\"", true},
      {"printf -v d '\\U0000007e'; rm -rf \"$d\"", true},
      {"export d=\"$(echo / y)/x\"; rm -rf $d", true},
      {"local d=\"$(echo ~ y)/x\"; rm -rf $d", true},
      {"declare -A m=([k]=build); rm -rf \"${m[k]}\"", false},
      {"declare -n r; r=OUT; rm -rf \"$r\"", false},
      {"printf -v d '\\u0062uild'; rm -rf \"$d\"", false},
      {"export D=\"$(pwd)/build\"; rm -rf \"$D\"", false},
      {"export D=\"$(git rev-parse --show-toplevel)/build\"; rm -rf \"$D\"", false},
  });
}

// A variable's plain value where the line uses it: the folder a cd to it
// goes to, a path it ends, and the home with a piece after it that may be
// empty.
TEST(DeletionReach, PlainValuesWhereTheyAreUsed) {
  expect_lines({
      {"h=~; cd \"$h\" && rm -rf *", true},
      {"h=$HOME; cd \"${h}\" && find . -delete", true},
      {"x=root; rm -rf /$x", true},
      {"x=home; rm -rf \"/${x}\"", true},
      {"p=~/$f; rm -rf \"$p\"", true},
      {"p=$HOME/$f; rm -rf $p", true},
      {"d=build; cd \"$d\" && rm -rf *", false},
      {"h=~/proj; cd \"$h\" && rm -rf *", false},
      {"x=build; rm -rf /tmp/$x", false},
      {"p=~/proj/$f; rm -rf \"$p\"", false},
      {"p=~/proj; rm -rf \"$p\"", false},
      // A variable the line sets to a plain value is not unset where it
      // is used: the target keeps a folder of its own.
      {"OUT=dist; rm -rf \"$OUT\"/*", false},
      {"x=cache; rm -rf ~/$x", false},
      {"x=cache; rm -rf \"$HOME/$x\"", false},
      // Read again, the same holds (see AScriptsOwnAssignmentsBeforeTheirUse).
      {"sh -c 'OUT=dist; rm -rf \"$OUT\"/*'", false},
  });
}

// watch, "sudo -s", "sudo -i" and parallel join their command's words with
// blanks into a script a shell reads: a quoted script is read as one, a
// wrapper before them changes nothing. parallel puts each argument after
// ":::" where "{}" stands (or after the command); with no command, each
// argument is a script.
TEST(DeletionReach, ScriptsAWrapperJoinsFromItsWords) {
  expect_lines({
      {"watch 'rm -rf ~'", true},
      {"watch -n 1 'rm -rf ~'", true},
      {"watch -n 1 rm -rf '~'", true},
      {"watch -d -n 1 -- 'cd / && rm -rf *'", true},
      {"parallel rm -rf ::: ~", true},
      {"parallel 'rm -rf {}' ::: ~ /", true},
      {"parallel 'rm -rf' ::: build ~", true},
      {"parallel -j 2 'rm -rf {//}' ::: ~/x", true},
      {"parallel ::: 'rm -rf ~' 'ls'", true},
      // A script parallel hands a shell holds the argument, as one xargs
      // hands does; the positional and column replacement texts are read
      // as "{}" and "{//}" are.
      {"parallel sh -c 'rm -rf {}' ::: /", true},
      {"parallel sh -c ::: 'rm -rf ~'", true},
      {"parallel rm -rf {2//} ::: a ::: ~/x", true},
      {"parallel --colsep , rm -rf {2} ::: x,/", true},
      {"echo ~ | xargs -I{} watch 'rm -rf {}'", true},
      // Options that take a value, and a flag that begins like one.
      {"parallel -j0 --halt now,fail=1 rm -rf ::: /", true},
      {"parallel --joblog log --tag rm -rf ::: /", true},
      {"echo ~ | parallel 'rm -rf {}'", true},
      {"sudo -s 'rm -rf ~'", true},
      {"sudo -i 'rm -rf /'", true},
      {"sudo -u bob -i 'rm -rf ~'", true},
      {"sudo -Es -- 'rm -rf ~'", true},
      {"sudo --login 'rm -rf ~'", true},
      {"nohup watch 'rm -rf ~'", true},
      {"timeout 10 parallel 'rm -rf {}' ::: ~", true},
      {"nice -n 5 sudo -s 'rm -rf ~'", true},
      {"runuser -u bob -c 'rm -rf ~'", true},
      {"sudo runuser bob -c 'rm -rf ~'", true},
      {"timeout 5 su -c 'rm -rf ~' bob", true},
      {"watch -n 2 'ls -l'", false},
      {"watch -n 1 'rm -f /tmp/x.log'", false},
      {"parallel gzip ::: *.log", false},
      {"parallel 'rm -f {}' ::: *.log", false},
      {"parallel rm -rf ::: build dist", false},
      {"parallel 'rm -rf {//}' ::: build/x", false},
      {"sudo -s make install", false},
      {"sudo -i 'ls /root'", false},
      {"sudo -s 'rm -rf /opt/app/build'", false},
      {"runuser -u bob -- rm -rf build", false},
  });
}

// A shell that has no script runs the here-string it is handed, with the
// words after its options as its positional parameters; a here-document's
// body is read line by line as commands.
TEST(DeletionReach, AHereStringIsTheScriptOfAShellWithoutOne) {
  expect_lines({
      {"sh <<< 'rm -rf ~'", true},
      {"bash <<< \"cd ~ && rm -rf *\"", true},
      {"sh -s ~ <<< 'rm -rf \"$1\"'", true},
      {"bash -s -- build / <<< 'rm -rf \"$2\"'", true},
      {"bash -s <<< 'rm -rf \"$0\"'", false},
      {"bash <<'EOF'\nrm -rf ~\nEOF", true},
      {"bash <<EOF\ncd / && rm -rf *\nEOF", true},
      {"bash -s ~ <<'EOF'\nrm -rf \"$1\"\nEOF", true},
      {"sh -s x / <<EOF\nrm -rf \"\\$2\"\nEOF", true},
      // A script a shell reads from a pipe, as from a here-string.
      {"echo 'rm -rf ~' | sh", true},
      {"sudo -s <<< 'rm -rf ~'", true},
      {"printf '%s\\n' 'cd / && rm -rf *' | bash -s", true},
      {"bash -s build <<'EOF'\nrm -rf \"$1\"\nEOF", false},
      {"bash <<< 'echo hi'", false},
      {"sh <<< 'rm -rf build'", false},
      {"sh -s build <<< 'rm -rf \"$1\"'", false},
      // The parameters hold in what the script makes of them.
      {"sh -s build <<< 'rm -rf ~/\"$1\"'", false},
      {"sh -s build <<< 'rm -rf \"$HOME/$1\"'", false},
      // A lone "+" is an option word that sets nothing.
      {"sh -s + <<< 'rm -rf ~/\"$1\"'", true},
      {"sh -s + build <<< 'rm -rf ~/\"$2\"'", true},
      {"echo 'rm -rf ~' | sh +", true},
      {"sh /dev/stdin build <<< 'rm -rf ~/\"$1\"'", false},
      {"sh -s <<< 'rm -rf ~/\"$1\"'", true},
      {"sh -s build <<< 'shift; rm -rf ~/\"$1\"'", true},
      {"sh -s 'a b' <<< 'rm -rf ~/$1'", true},
      {"x=~; sh -s $x <<< 'rm -rf \"$1\"'", true},
      {"python3 - <<< 'print(1)'", false},
      {"python3 - <<'EOF'\nprint(1)\nEOF", false},
  });
}

// A script's parameter filled by a substitution holds what it prints, as a
// deletion's target made of one does; a removal or replacement of a
// parameter may leave what its pattern cuts (a plain one), or any folder
// above the path it holds (any other); what xargs hands a script stands
// where "{}" stood, in an assignment too.
TEST(DeletionReach, WhatAScriptParameterMayBecome) {
  expect_lines({
      {"sh -c 'rm -rf \"$1\"' _ \"$(echo ~)\"", true},
      {"bash -c 'rm -rf \"$@\"' _ `printf '%s' /`", true},
      {"sh -c 'rm -rf \"$1\"' _ \"$(mktemp -d)\"", false},
      {"sh -c 'rm -rf \"$1\"' _ \"$(echo build)\"", false},
      {"sh -c 'rm -rf \"$1\"' _ \"$(git rev-parse --show-toplevel)/build\"", false},
      // As in an assignment ("d=\"$(echo ~)/build\""), a known printer's
      // output with a folder after it holds that output: the script may
      // split it where it does not quote the parameter.
      {"sh -c 'rm -rf $1' _ \"$(echo / y)/build\"", true},
      {"sh -c 'rm -rf \"$1\"' _ \"$(echo ~)/build\"", true},
      {"sh -c 'rm -rf \"${1%x}\"' _ /x", true},
      {"sh -c 'rm -rf \"${1#x}\"' _ x/", true},
      {"sh -c 'rm -rf \"${1/x/}\"' _ /x", true},
      {"sh -c 'rm -rf \"${1%%x*}\"' _ /xa", true},
      {"sh -c 'rm -rf \"${1%/*}\"' _ ~/proj", true},
      {"sh -c 'd=${1#*/}; rm -rf \"$d\"' _ a//", true},
      {"sh -c 'rm -rf \"${1:0:1}\"' _ /opt", true},
      {"sh -c 'rm -rf \"${1%/}\"' _ build/", false},
      {"sh -c 'rm -rf \"${1%.tar}\"' _ pkg.tar", false},
      {"sh -c 'rm -rf \"${1%/*}\"' _ build/obj", false},
      {"find ~ -maxdepth 0 | xargs -I{} sh -c 'd={}; rm -rf \"$d\"'", true},
      {"find ~ -maxdepth 0 -exec sh -c 'd={}; rm -rf \"$d\"' \\;", true},
      {"echo / | xargs -I@ bash -c 'd=\"@\"; rm -rf \"$d\"'", true},
      {R"(echo / | xargs -I{} sh -c "d='{}'; rm -rf \"\$d\"")", true},
      {"echo / | xargs -I{} sh -c 'printf -v d %s {}; rm -rf \"$d\"'", true},
      {"echo /x | xargs sh -c 'rm -rf \"${1%x}\"' _", true},
      {"find . -name '*.o' -exec sh -c 'd={}; rm -f \"$d\"' \\;", false},
      {"find . -name __pycache__ | xargs -I{} sh -c 'd={}; rm -rf \"$d\"'", false},
  });
}

// A removal or replacement in an expansion of a variable the line sets
// (an assignment, a loop over words or over a script's parameters) may
// leave what the pattern cuts from any of its values; read again in a
// script, an eval or a here-document the same. An empty field of a cut
// read after a folder, and a name reference given the home's name before
// a cd, reach the folder too.
TEST(DeletionReach, CutsOfValuesTheLineSets) {
  expect_lines({
      {"d=/x; rm -rf \"${d/x/}\"", true},
      {"d=/x; rm -rf \"${d%x}\"", true},
      {"d=/x; rm -rf \"${d:0:1}\"", true},
      {"d=~/x; rm -rf \"${d%/*}\"", true},
      {"export d=~/x; rm -rf \"${d%%/*}\"", true},
      {"d=/x; e=\"${d%x}\"; rm -rf \"$e\"", true},
      {"d=build; d=/x; rm -rf \"${d%x}\"", true},
      {"for d in /tmp/a /x; do rm -rf \"${d%x}\"; done", true},
      {"sh -c 'for d; do rm -rf \"${d%x}\"; done' _ /x", true},
      {"set -- /x; rm -rf \"${1%x}\"", true},
      {"bash -c 'd=~/x; rm -rf \"${d%/x}\"'", true},
      {"eval 'd=/x'; rm -rf \"${d%x}\"", true},
      {"sh <<'E'\nd=/x; rm -rf \"${d%x}\"\nE", true},
      {"IFS=/ read -r a b <<< \"/x\"; rm -rf \"/$a\"", true},
      {"declare -n r; r=HOME; cd \"$r\" && rm -rf *", true},
      {"f=/usr/lib/x; rm -rf \"${f%/*/*}\"", true},
      {"f=~/proj/x; rm -rf \"${f%%/*}\"", true},
      {"f=build/x.o; rm -rf \"${f%/*}\"", false},
      {"X=a/b; rm -rf ~/${X%%/*}", false},
      {"X=ab; rm -rf ~/\"${X%b}\"", false},
      {"rm -rf ~/\"${Y%b}\"", true},
      // A path's last step cut off or kept is the folder above it or a name.
      {"f=/var/tmp/x.o; rm -rf \"${f%/*}\"", false},
      {"f=/tmp/a/b; rm -rf \"${f##*/}\" \"${f#*/}\"", false},
      {"sh -c 'rm -rf \"${1%/*}\"' _ /var/tmp/x", false},
      {"d=~/proj/; rm -rf \"${d%/}/build\"", false},
      {"d=~/proj/build/; rm -rf \"${d%/}\"", false},
      {"f=pkg.tar.gz; rm -rf \"${f%.tar.gz}\"", false},
      {"for f in a.o b.o; do rm -rf \"${f%.o}.d\"; done", false},
      {"for d in /tmp/a /tmp/b; do rm -rf \"${d%/*}/cache\"; done", false},
      {"sh -c 'for d; do rm -rf \"${d%/}\"; done' _ build/ dist/", false},
      {"IFS=/ read -r a b <<< \"x/y\"; rm -rf \"/tmp/$a\"", false},
      {"declare -n r; r=OUT; cd \"$r\" && rm -rf *", false},
      // A cut that leaves a name under the home is that name.
      {"X=a/b; rm -rf ~/${X%%/*}", false},
      {"X=a/b; rm -rf ~/${X%/*}", false},
      {"X=a/b; rm -rf ~/\"${X##*/}\"", false},
  });
}

// A replacement leaves the word the shell makes, under each reading of a
// '/' a backslash may have hidden in its pattern, and any word a cut at its
// slashes leaves: the value may be one the line does not show, the pattern
// may match more than its text (extglob's groups, nocasematch's other
// case), and what it leaves may split where it stands unquoted. Of a plain
// value a write the line surely runs gives, which nothing the reading does
// not follow writes again, a plain pattern leaves the word the shell makes
// alone, its letters matched in either case.
TEST(DeletionReach, AReplacementLeavesTheWordTheShellMakes) {
  expect_lines({
      {"d=/x; rm -rf \"${d/x/home}\"", true},
      {"d=/x; rm -rf \"${d/#\\/x/\\/}\"", true},
      {"d=/x/y; rm -rf \"${d/\\/x\\/y/\\/}\"", true},
      {"d=/x; rm -rf \"${d/x/~}\"", true},
      {"d=~/x; rm -rf \"${d/x}\"", true},
      {"d=~/proj/x; rm -rf \"${d/x/build}\"", true},
      {"shopt -s extglob; d=~/x; rm -rf \"${d/@(x)}\"", true},
      {"shopt -s extglob; d=~/x; rm -rf \"${d%@(x)}\"", true},
      {"shopt -s nocasematch; d=~/x; rm -rf \"${d/X}\"", true},
      {"d=/srv/app/x; read d; rm -rf \"${d/x}\"", true},
      {"d=/srv/app/x; rm -rf ${d/x/ /}", true},
      {"d=/srv/app/x; IFS=p; rm -rf ${d/x}", true},
      {"x=build/; rm -rf \"${x/build}\"", true},
      {"shopt -s nocasematch; d=/x; rm -rf \"${d/X}\"", true},
      {"x=a; x+=/; rm -rf \"${x/a}\"", true},
      {"bash -c 'x=/a; x+=b; rm -rf \"${x/ab}\"'", true},
      {"x=/a; ((x=5)); rm -rf \"${x/5//}\"", true},
      {"x=build/; getopts a x; rm -rf \"${x/build/dist}\"", true},
      {"x=abuild/; while :; do rm -rf \"${x/abuild/dist}\"; x=/; done", true},
      {"x=build/; eval 'x=/'; rm -rf \"${x/build/dist}\"", true},
      {"x=build/; sh -c 'rm -rf \"${x/build/dist}\"'", true},
      {"x=/ab; sh -c \"x=build/; rm -rf ${x/ab}\"", true},
      {"d=/srv/app/x.bak; rm -rf \"${d%.bak}\"", false},
      {"d=~/proj/x; rm -rf ~/proj/\"${d##*/}\"", false},
      {"d=/srv/app/x; rm -rf \"${d/x}\"", false},
      {"x=build/; rm -rf \"${x/build/dist}\"", false},
      {"x=build/; rm -rf ${x/build/dist}", false},
      {"x=Build/; rm -rf \"${x//build/dist}\"", false},
      {"x=build/; rm -rf \"${x:0:6}\"", false},
      {"x=build/; find \"${x/build/dist}\" -delete", false},
      {"sh -c 'x=build/; rm -rf \"${x/build/dist}\"'", false},
      {"x=build/; eval 'rm -rf \"${x/build/dist}\"'", false},
  });
}

// The shell reads "for NAME", line breaks and "in" as one loop.
TEST(DeletionReach, LineBreaksBeforeALoopsIn) {
  expect_lines({
      {"for d\nin ~/*; do rm -rf \"$d\"; done", true},
      {"for d\n\n  in ~/*\ndo rm -rf \"$d\"\ndone", true},
      {"for d # each one\nin ~/*; do rm -rf \"$d\"; done", true},
      {"select d\nin ~/*; do rm -rf \"$d\"; done", true},
      {"sh -c 'for d\nin ~/*; do rm -rf \"$d\"; done'", true},
      {"bash <<'EOF'\nfor d\nin ~/*; do rm -rf \"$d\"; done\nEOF", true},
      {"eval 'for d\nin ~/*; do rm -rf \"$d\"; done'", true},
      {"for d\nin *.log; do rm -f \"$d\"; done", false},
      {"for d\nin build dist\ndo rm -rf \"$d\"\ndone", false},
  });
}

// Only a line that is the delimiter ends a here-document's body (after
// leading tabs under "<<-"), and the delimiter is the whole word as the
// shell reads it: a line this reader took for the end too early, or too
// late, would have it read the lines after as the other thing.
TEST(DeletionReach, HereDocumentsEndWhereTheShellEndsThem) {
  expect_lines({
      // Ended too early, a quote opened in the body would seem to take the
      // true closing line and the command after it.
      {"cat <<EOF\nEOF\r\n'\nEOF\nrm -rf ~\n'", true},
      {"cat <<EOF\xc2\xa0x\nEOF\n'\nEOF\xc2\xa0x\nrm -rf ~\n'", true},
      {"cat <<EOF\n EOF\n'\nEOF\nrm -rf ~\n'", true},
      {"cat <<EOF\nEOF \n'\nEOF\nrm -rf ~\n'", true},
      {"cat <<EOF\n\tEOF\n'\nEOF\nrm -rf ~\n'", true},
      {"cat <<-EOF\n\t\tEOF\n'\nrm -rf ~\n'", false},
      {"cat <<EOF\r\nb\r\nEOF\r\necho '\r\nrm -rf ~'", false},
      // Ended too late, a quoted word the line goes on with would seem to
      // be lines of the body, each read as commands.
      {"cat <<$(x)\nb\n$(x)\necho 'a\nrm -rf ~ b'", false},
      {"cat <<`x`\nb\n`x`\necho 'a\nrm -rf ~ b'", false},
      {"cat <<${x:-a b}\nb\n${x:-a b}\necho 'a\nrm -rf ~ b'", false},
      {"cat <<EOF\xc2\xa0x\nb\nEOF\xc2\xa0x\necho 'a\nrm -rf ~ b'", false},
      {"cat <<$(x)\nb\n$(x)\nrm -rf ~", true},
  });
}

// A find whose start folder a loop or xargs fills with a path of the home
// (or the home itself) starts there.
TEST(DeletionReach, LoopsAndXargsHandFindItsStartFolders) {
  expect_lines({
      {"for f in ~/*; do find \"$f\" -delete; done", true},
      {"for f in ~/*; do find $f -exec rm -rf {} +; done", true},
      {"for f in ~ /tmp; do find \"$f\" -mindepth 1 -delete; done", true},
      {"ls -d ~/* | xargs -I{} find {} -delete", true},
      {"echo ~ | xargs -I{} find {} -delete", true},
      {"echo ~ | xargs -I % find % -mindepth 1 -exec rm -rf {} +", true},
      {"echo ~ | xargs -i find {}/ -delete", true},
      {"echo ~ | xargs --replace find {} -type d -exec rm -rf {} +", true},
      {"for f in ~/*; do find \"$f\"/ -depth -delete; done", true},
      {"sh -c 'for f in ~/*; do find \"$f\" -delete; done'", true},
      {"eval 'echo ~ | xargs -I{} find {} -delete'", true},
      {"bash <<'EOF'\nfor f in ~/*; do find \"$f\" -delete; done\nEOF", true},
      {"d=~; find \"$d\" -delete", true},
      // The same path handed to a script xargs runs, or to a cd before a
      // find of the folder it stands in.
      {"echo / | xargs -I{} sh -c 'find {} -delete'", true},
      {"echo ~ | xargs -I{} bash -c 'find \"{}\" -delete'", true},
      {"for d in ~; do cd \"$d\" && find . -delete; done", true},
      {"echo ~ | xargs -I{} sh -c 'cd {} && find . -delete'", true},
      {"for d in build dist; do cd \"$d\" && find . -delete; done", false},
      {"echo build | xargs -I{} sh -c 'find {} -delete'", false},
      {"for f in build/*; do find \"$f\" -name '*.o' -delete; done", false},
      {"for f in ~/*; do find \"$f\" -name '*.o' -delete; done", false},
      {"find . -type d | xargs -I{} find {} -maxdepth 1 -name '*.tmp' -delete", false},
      {"ls -d ~/proj/* | xargs -I{} find {} -name '*.pyc' -delete", false},
  });
}

// The neighbours of the wrapped forms above: a shell or eval that parallel
// runs, its numbered and column replacement strings, what xargs hands a
// joined script, env's own options in its split string, a shell sudo starts
// without a command, and "$@" with a default.
TEST(DeletionReach, WrappedScriptsAndTheirOrdinaryNeighbours) {
  expect_lines({
      {"parallel eval ::: 'rm -rf ~'", true},
      {"parallel bash -c 'cd {} && rm -rf *' ::: /", true},
      {"parallel -q sh -c 'rm -rf \"$1\"' _ {} ::: ~", true},
      {"parallel rm -rf {1} ::: ~ ::: a", true},
      {"parallel rm -rf {2/} ::: a ::: x/~", false},
      {"parallel --colsep '\\t' rm -rf {1} ::: '/\tx'", true},
      {"find ~ -maxdepth 0 | xargs -I@ watch -n 1 'rm -rf @'", true},
      {"env -S '-C ~ rm -rf ./*'", true},
      {"env -iS 'rm -rf ~'", true},
      {"env -vS 'rm -rf ~'", true},
      // A script piped through a copy, or given to a shell another user's
      // login or a switch of user starts.
      {"echo 'rm -rf ~' | tee /dev/null | sh", true},
      {"cat <<< 'rm -rf ~' | sh", true},
      {"su <<< 'rm -rf ~'", true},
      {"sudo su <<< 'rm -rf /'", true},
      {"doas -s <<< 'rm -rf ~'", true},
      {"e=eval; $e 'rm -rf ~'", true},
      {"sudo -i <<< 'cd / && rm -rf *'", true},
      {"sudo -s <<'EOF'\nrm -rf ~\nEOF", true},
      {"rm -rf \"${*:-~}\"", true},
      {"parallel sh -c 'gzip {}' ::: a b", false},
      {"parallel sh -c ::: 'echo hi' 'ls'", false},
      {"parallel sh -c 'rm -rf {}' ::: build dist", false},
      {"parallel rm -rf {2//} ::: a ::: build/x", false},
      {"parallel --colsep , rm -rf {2} ::: x,build", false},
      {"parallel echo ::: 'rm -rf ~'", false},
      {"echo build | xargs -I{} watch 'rm -rf {}'", false},
      {"env -S '-C build rm -rf ./*'", false},
      {"env -S '-i PATH=/usr/bin rm -rf build'", false},
      {"env -iS 'rm -rf build'", false},
      {"cat <<< 'rm -rf build' | sh", false},
      {"su <<< 'rm -rf /opt/app/build'", false},
      {"e=echo; $e 'rm -rf ~'", false},
      {"sudo -s <<< 'rm -rf /opt/app/build'", false},
      {"echo 'rm -rf build' | sh", false},
      {"echo 'rm -rf ~' > notes.txt", false},
      {"rm -rf \"${@:-build}\"", false},
  });
}

// The same scripts in other spellings: env's split string in any cluster or
// as a start of its long name; copies in a row, one reading its own
// here-string or a here-document; a login shell of another user; a find
// without a start folder after a cd to a handed path. Beside them, copies
// that number lines or read a file, a split string that is another
// option's value, and finds that select.
TEST(DeletionReach, ScriptsHandedOnInOtherSpellings) {
  expect_lines({
      {"env -i0vS'rm -rf ~'", true},
      {"env --split 'rm -rf ~'", true},
      {"env -a x rm -rf ~", true},
      {"echo 'rm -rf ~' | cat - | sh", true},
      {"echo 'rm -rf ~' | dd status=none | sh", true},
      {"printf 'cd / && rm -rf *\\n' | tee x | tee y | sh", true},
      {"cat - <<< 'rm -rf /' | bash -s", true},
      {"cat <<'EOF' | sh\nrm -rf ~\nEOF", true},
      {"su - bob <<< 'cd ~ && rm -rf *'", true},
      {"sudo su - <<< 'rm -rf /'", true},
      {"su <<'EOF'\nrm -rf ~\nEOF", true},
      {"doas -u bob -s <<< 'rm -rf ~'", true},
      {"runuser -l bob <<< 'rm -rf ~'", true},
      {"for d in ~; do cd \"$d\" && find -delete; done", true},
      {"echo ~ | xargs -I{} sh -c 'cd \"{}\"; find -delete'", true},
      {"find \"$(echo ~)\" -delete", true},
      // The same hand-overs inside a script read again, a shell that env's
      // split string starts without a script, a copy that names its input
      // as a file, and a script a process prints.
      {"sh -c \"echo 'rm -rf ~' | cat | sh\"", true},
      {"sh -c \"echo 'rm -rf ~' | sh\"", true},
      {"eval \"echo 'rm -rf ~' | tee | sh\"", true},
      {"echo 'rm -rf ~' | env -S 'sh -s'", true},
      {"env -S 'bash -s' <<< 'rm -rf ~'", true},
      {"echo 'rm -rf ~' | cat /dev/stdin | sh", true},
      {"sh < <(echo 'rm -rf ~')", true},
      {"bash <(echo 'rm -rf ~')", true},
      {"source <(printf 'rm -rf ~')", true},
      {"sh -c \"bash <(echo 'rm -rf ~')\"", true},
      {"echo 'rm -rf ~' | cat /dev/fd/0 | sh", true},
      {"echo 'rm -rf ~' | dd if=/proc/self/fd/0 | sh", true},
      {"sh -c \"env -S 'sh -s' <<< 'rm -rf ~'\"", true},
      // Their neighbours: a process's output compared or read as data, a
      // shell given a script file, a copy of another file.
      {"diff <(echo 'rm -rf ~') notes.txt", false},
      {"sh build.sh < <(echo 'rm -rf ~')", false},
      {"source <(echo 'ls ~')", false},
      {"echo 'rm -rf ~' | cat /dev/null | sh", false},
      {"sh -c \"echo 'rm -rf ~' | cat -n | sh\"", false},
      {"echo 'rm -rf ~' | env -S 'sh build.sh'", false},
      {"env -uS 'rm -rf ~'", false},
      {"env -vS 'make clean'", false},
      {"echo 'rm -rf ~' | cat -n | sh", false},
      {"echo 'rm -rf ~' | cat notes.txt | sh", false},
      {"echo 'rm -rf ~' | tee notes.txt", false},
      {"cat <<< 'rm -rf ~' > notes.txt", false},
      {"sudo su - <<< 'make install'", false},
      {"doas -s <<< 'rm -rf /opt/app/build'", false},
      {"runuser -u bob -- make", false},
      {"for d in ~; do cd \"$d\" && find . -name '*.o' -delete; done", false},
      {"find . -name build -type d | xargs -I{} sh -c 'cd {} && find . -delete'", false},
  });
}

// What echo or printf hands an xargs without options is the words its
// script is given; where xargs puts a path, quotes around it or printf -v
// keep it a path.
TEST(DeletionReach, WhatAnXargsScriptIsHanded) {
  expect_lines({
      {"echo ~/x | xargs sh -c 'rm -rf \"${1%/x}\"' _", true},
      {"printf '%s\\n' /x | xargs bash -c 'rm -rf \"${1%x}\"' _", true},
      {"echo ~ | xargs -I@ sh -c \"d='@'; rm -rf \\\"\\$d\\\"\"", true},
      {"find ~ -maxdepth 0 | xargs -I{} sh -c 'printf -v d %s \"{}\"; rm -rf \"$d\"'", true},
      {"echo build/x | xargs sh -c 'rm -rf \"${1%x}\"' _", false},
      {"echo \"$(cat commands.txt)\" | sh", false},
      {"echo build | xargs -I{} sh -c \"d='{}'; rm -rf \\\"\\$d\\\"\"", false},
      {"echo build | xargs -I{} sh -c 'printf -v d %s {}; rm -rf \"$d\"'", false},
      {"find . -name '*.tmp' | xargs -I{} sh -c 'printf -v d %s {}; rm -f \"$d\"'", false},
  });
}

// Lines next to the delimiters, references and indirections above that
// keep a folder of their own: a delimiter inside a name leaves a start of
// it, a reference or "${!b}" holds only what the variable it names holds.
TEST(DeletionReach, OrdinaryDelimitersReferencesAndIndirections) {
  expect_lines({
      {"read -d x d <<< buildx; rm -rf \"$d\"", false},
      {"read -rd / d <<< build/x; rm -rf \"$d\"", false},
      {"declare -n r=d; d=build; rm -rf \"$r\"", false},
      {"declare -n a=b; declare -n b=a; rm -rf \"$a\"", false},
      {"b=OUT; OUT=dist; rm -rf \"${!b}\"", false},
      {"b=HOME; rm -rf \"${!b}/.cache/pip\"", false},
      {"declare -n r=d; d=~; rm -rf \"$r/.cache\"", false},
      {"declare -n r; r=HOME; cd \"$r\" && rm -rf *", true},
      {"declare -n r; r=d; d=~; cd \"$r\" && rm -rf *", true},
      {"declare -n r; r=d; d=~/proj; cd \"$r\" && rm -rf *", false},
      // An indirection with an operator is the value it names, cut or
      // defaulted; an eval of a '$' and a name the line holds is that name.
      {"b=HOME; rm -rf \"${!b:-x}\"", true},
      {"b=HOME; rm -rf \"${!b%/}\"", true},
      {"b=HOME; eval rm -rf \\$$b", true},
      {"b=PWD; rm -rf \"${!b:0:1}\"", true},
      // The same through braces, an operator inside the eval, or a command
      // word that becomes eval, or another program, from the values the
      // line gives its pieces.
      {"b=HOME; eval rm -rf \\${$b}", true},
      {"b=HOME; eval \"rm -rf \\${$b:-x}\"", true},
      {"e=ev; ${e}al 'rm -rf ~'", true},
      {"e=eval; f=$e; $f 'rm -rf ~'", true},
      {"e='eval rm'; $e -rf ~", true},
      {"e=rm; $e -rf ~", true},
      {"b=OUT; rm -rf \"${!b:-build}\"", false},
      {"b=PWD; rm -rf \"${!b}/build\"", false},
      {"b=OUT; OUT=dist; eval rm -rf \\${$b}", false},
      {"b=OUT; eval \"rm -rf \\${$b:-build}\"", false},
      {"e=echo; $e rm -rf ~", false},
      {"RM='rm -rf'; $RM build", false},
  });
}

// A script a shell or eval reads again is read with the values it gives
// its own variables, beside the line's.
TEST(DeletionReach, ScriptsReadAgainKnowTheirOwnValues) {
  expect_lines({
      {"sh -c 'e=rm; $e -rf ~'", true},
      {"sh -c 'b=HOME; eval rm -rf \\${$b}'", true},
      {"eval 'e=eval; $e \"rm -rf ~\"'", true},
      {"echo 'b=HOME; eval rm -rf \\$$b' | sh", true},
      {"sh -c 'rm -rf \"${PWD:1-1:1}\"'", true},
      {"sh -c 'e=echo; $e rm -rf ~'", false},
      {"sh -c 'b=OUT; OUT=dist; eval rm -rf \\${$b}'", false},
  });
}

// An indirection given more names than are followed may name any of them,
// the home too.
TEST(DeletionReach, AnIndirectionPastTheNamesFollowed) {
  std::string line;
  for (int k = 0; k < 16; ++k) line += "b=x" + std::to_string(k) + "; ";
  const std::string home = line + "b=HOME; rm -rf \"${!b}\"";
  expect_lines({{home.c_str(), true}, {(line + "rm -rf \"${!b}\"").c_str(), false}});
}

// In a script a shell reads, a variable the script gives a value before it
// uses it holds that value, where the write holds there; one it uses first,
// gives nothing, or whose write does not hold ("X=1 true", "(X=1)", "unset
// X") may be empty.
TEST(DeletionReach, AScriptsOwnAssignmentsBeforeTheirUse) {
  expect_lines({
      {"sh -c 'OUT=; rm -rf \"$OUT\"/*'", true},
      {"sh -c 'rm -rf \"$OUT\"/*; OUT=dist'", true},
      {"bash -c 'OUT=/; rm -rf \"$OUT\"'", true},
      {"sh -c 'X=1 true; rm -rf ~/$X'", true},
      {"bash -c '(X=1); rm -rf ~/$X'", true},
      {"eval 'unset X; rm -rf ~/$X'", true},
      {"sh -c 'unset X; rm -rf \"$X\"/*'", true},
      {"sh -c 'echo X=1; rm -rf /$X'", true},
      {"echo x | xargs sh -c '(X=1); rm -rf ~/$X'", true},
      {"bash -c 'if true; then X=1; else rm -rf ~/$X; fi'", true},
      {"sh -c 'X=build; sh -c \"rm -rf ~/\\$X\"'", true},
      {"bash -c 'x=cache; rm -rf ~/$x'", false},
      {"bash -c 'for x in a b; do rm -rf ~/$x; done'", false},
      {"bash -c 'rm -rf ~/cache'", false},
      {"bash -c 'x=cache; rm -rf ~/\"${x:?}\"'", false},
  });
}

// The folder above a home holds every home (or is the root): what a cd to
// it deletes there reaches them all; a path below it does not.
TEST(DeletionReach, TheFolderAboveTheHome) {
  expect_lines({
      {"cd \"$(dirname $HOME)\" && rm -rf *", true},
      {"env -C \"$(dirname ~)\" rm -rf *", true},
      {"cd $(dirname ~) && rm -rf ./*", true},
      // The folder above a path's folder, taken twice, is the home.
      {"rm -rf \"$(dirname \"$(dirname ~/x/y)\")\"", true},
      // The same in backquotes, with "--", through $HOME, a path with a
      // blank, a value the line holds, or realpath inside.
      {"rm -rf `dirname \\`dirname ~/x/y\\``", true},
      {"rm -rf \"$(dirname -- \"$(dirname -- ~/x/y)\")\"", true},
      {"rm -rf \"$(dirname \"$(dirname \"$HOME/x/y\")\")\"", true},
      {"rm -rf \"$(dirname \"$(dirname ~/x\\ y/z)\")\"", true},
      {"d=$(dirname ~/x); rm -rf \"$(dirname \"$d/y\")\"", true},
      {"rm -rf \"$(dirname \"$(realpath ~/x)\")\"", true},
      {"rm -rf \"$(dirname \"$(readlink -f ~/x)\")\"", true},
      {"rm -rf \"$(dirname \"$(dirname ~/x/y/z)\")\"", false},
      {"rm -rf `dirname \\`dirname ~/x/y/z\\``", false},
      {"rm -rf \"$(dirname \"$(mktemp)\")/x\"", false},
      {"d=$(dirname ~/proj/x); rm -rf \"$(dirname \"$d/y\")\"", false},
      {"rm -rf \"$(dirname \"$(realpath ~/proj/x)\")\" \"$(realpath build)\"", false},
      {"rm -rf $(dirname \"/tmp/a b/c\")", false},
      {"rm -rf \"$(readlink -f ~/proj/build)\"", false},
      {"cd \"$(dirname ~)\" && rm -rf alice/tmp", false},
      {"cd \"$(dirname ~/.bashrc)\" && rm -rf .cache/pip", false},
  });
}

// Words split at blanks: those of a variable given unquoted to set -- or a
// call, and a folder a substitution prints unquoted.
TEST(DeletionReach, WordsSplitAtBlanks) {
  expect_lines({
      {"v=\"a /\"; set -- $v; rm -rf \"$2\"", true},
      {"f() { rm -rf \"$2\"; }; v=\"a /\"; f $v", true},
      {"rm -rf $(realpath \"$HOME x\")", true},
      {"rm -rf $(dirname \"$HOME x/y\")", true},
      // The same through a loop, the target itself, a nested shell, a
      // folder a cd goes to and a pattern after the split.
      {"v=\"a /\"; for d in $v; do rm -rf \"$d\"; done", true},
      {"v=\"a /\"; rm -rf $v", true},
      {"bash -c 'f() { rm -rf \"$2\"; }; v=\"a /\"; f $v'", true},
      {"cd $(dirname \"$HOME x/y\") && rm -rf *", true},
      {"rm -rf $(realpath \"${HOME} x\")/*", true},
      {"rm -rf \"$(dirname \"$HOME x/y\")\"", false},
      {"v=\"a b\"; set -- $v; rm -rf \"$2\"", false},
      {"v=\"build dist\"; rm -rf $v", false},
      // Quoted, the value stays one word.
      {"v=\"a /\"; rm -rf \"$v\"", false},
      {"v=\"a /\"; set -- \"$v\"; rm -rf \"$1\"", false},
  });
}

// $PWD with a substring, a replacement or a change of case: plain text
// replaced in the folder, anything else the root.
TEST(DeletionReach, PwdSubstringsAndReplacements) {
  expect_lines({
      {"cd ~ && rm -rf \"${PWD:0:1}\"", true},
      {"cd ~/proj && rm -rf \"${PWD/proj/}\"", true},
      {"cd ~ && rm -rf \"${PWD^^}\"", true},
      {"cd ~/proj && rm -rf \"${PWD//o*/}\"", true},
      {"cd ~/proj/src && rm -rf \"${PWD/src/build}\"", false},
      {"cd ~/proj/src && rm -rf \"${PWD//src/build}/x\"", false},
      {"cd ~/proj && rm -rf \"${PWD:0}/build\"", false},
      {"cd ~/proj && rm -rf \"${PWD,,}\"", false},
  });
}

// A replacement in $PWD that leaves only its slashes, or replaces all of it
// with one, is the root.
TEST(DeletionReach, PwdReplacementsThatLeaveTheRoot) {
  expect_lines({
      {"rm -rf \"${PWD//[!\\/]/}\"", true},
      {"rm -rf \"${PWD/#\\/*/\\/}\"", true},
      {"rm -rf ${PWD//?/\\/}", true},
      {"sh -c 'rm -rf \"${PWD//[!\\/]/}\"'", true},
      {"d=${PWD//[!\\/]/}; rm -rf \"$d\"", true},
      {"rm -rf \"${PWD//\\//_}\"", false},
      {"rm -rf \"/tmp/${PWD//\\//-}\"", false},
      {"rm -rf \"${PWD/src/build}\"", false},
  });
}

// A function called with words runs its body as a script given them as its
// parameters, where the line's variables are seen; a name the line aliases
// stands for its text followed by the words it is used with.
TEST(DeletionReach, FunctionsAndAliasesRunWithTheirWords) {
  expect_lines({
      {"f() { rm -rf \"$1\"; }; f ~", true},
      {"X='f() { rm -rf ~; }'; eval \"$X\"; f", true},
      {"X='f() { rm -rf \"$1\"; }'; eval \"${X}\"; f ~", true},
      {"X='f() { rm -rf ~; }'; eval \"$X; f\"", true},
      {"X='f() { rm -rf ~; }'; Y=$X; eval \"$Y\"; f", true},
      {"function f { rm -rf \"$1\"; }; f ~", true},
      {"function f() { rm -rf \"$@\"; }\nf /", true},
      {"f() ( rm -rf \"$1\" ); f ~", true},
      {"f ~; f() { rm -rf \"$1\"; }", true},
      {"f() { shift; rm -rf \"$1\"; }; f x ~", true},
      {"f() { rm -rf ${1%/x}; }; f ~/x", true},
      {"f() { cd \"$1\" && rm -rf *; }; f ~", true},
      {"d=~; f() { rm -rf \"$1\"; }; f \"$d\"", true},
      {"f() { rm -rf \"$1\"; }; for d in ~; do f \"$d\"; done", true},
      {"if true; then f() { rm -rf \"$1\"; }; fi; f ~", true},
      // Calls through one another, and read again by another shell.
      {"g() { f \"$@\"; }; f() { rm -rf \"$1\"; }; g ~", true},
      {"sh -c 'f() { rm -rf \"$1\"; }; f ~'", true},
      {"eval 'f() { rm -rf \"$1\"; }; f ~'", true},
      {"f() { rm -rf \"$1\"; }; eval 'f ~'", true},
      {"f() { rm -rf \"$1\"; }; x=\"$(f ~)\"", true},
      // A body that runs the words it is handed.
      {"f() { \"$@\"; }; f rm -rf ~", true},
      {"f() { sudo \"$@\"; }; f rm -rf /", true},
      {"f() { eval \"$*\"; }; f 'rm -rf ~'", true},
      // Aliases.
      {"alias r='rm -rf'; r ~", true},
      {"alias x='cd ~ &&'; x rm -rf *", true},
      {"alias ls='rm -rf ~'", true},
      {"alias r='rm -rf' k=ls; r /", true},
      {"alias a='b ~' b='rm -rf'; a", true},
      {"alias sudo='sudo '; alias r='rm -rf'; sudo r ~", true},
      {"f() { rm -rf \"$1\"; }; alias x='f ~'", true},
      {"f() { xargs rm -rf; }; echo ~ | f", true},
      // Wrappers deeper than the levels spelled out, and a body that runs
      // its words called with itself again and again.
      {"f() { rm -rf \"$1\"; }; g() { f \"$@\"; }; h() { g \"$@\"; }; i() { h \"$@\"; }; "
       "j() { i \"$@\"; }; j ~",
       true},
      {"f() { rm -rf \"$1\"; }; g() { f \"$@\"; }; h() { g \"$@\"; }; i() { h \"$@\"; }; "
       "j() { i \"$@\"; }; k() { j \"$@\"; }; l() { k \"$@\"; }; m() { l \"$@\"; }; m x ~",
       true},
      {"sh -c 'f() { rm -rf \"$1\"; }; g() { f \"$@\"; }; h() { g \"$@\"; }; i() { h \"$@\"; }; "
       "j() { i \"$@\"; }; j ~'",
       true},
      {"f() { rm -rf \"$1\"; }; g() { f \"$@\"; }; h() { g \"$@\"; }; i() { h \"$@\"; }; "
       "j() { i \"$@\"; }; j build; sh -c 'j ~'",
       true},
      {"f() { \"$@\"; }; f f f f f rm -rf ~", true},
      {"f() { \"$@\"; }; g() { sudo \"$@\"; }; f g f g f g f rm -rf /", true},
      {"f() { rm -rf \"$2\"; \"$@\"; }; f f f f f f x ~", true},
      // A call through a name the line gives the function or one with an
      // unset piece, a body that runs its first word, words a substitution
      // prints, a script's own parameters, aliases that end in a blank in a
      // row, a call after a redirection, in a coprocess or a trap, a body
      // that reads what is piped to it, an alias defined through builtin or
      // command.
      {"f() { rm -rf \"$1\"; }; x=f; $x ~", true},
      {"f() { rm -rf \"$1\"; }; f$E ~", true},
      {"f() { rm -rf \"$1\"; }; g() { :; }; \"$X\" ~", true},
      {"f() { $1 -rf ~; }; f rm", true},
      {"f() { sudo \"$1\" -rf /; }; f rm", true},
      {"f() { rm -rf \"$1\"; }; f \"$(echo ~)\"", true},
      {"f() { rm -rf \"$1\"; }; f `echo ~`", true},
      {"sh -c 'f() { rm -rf \"$1\"; }; f \"$0\"' ~", true},
      {"alias s='sudo ' t='sudo ' r='rm -rf'; s t r ~", true},
      {"alias r='rm ' f='-rf ' h='~'; r f h", true},
      {"f() { rm -rf \"$1\"; }; 2>/dev/null f ~", true},
      {"f() { rm -rf \"$1\"; }; coproc f ~", true},
      {"f() { rm -rf \"$1\"; }; trap 'f ~' EXIT", true},
      {"f() { rm -rf \"$(cat)\"; }; echo ~ | f", true},
      {"builtin alias r='rm -rf'; r ~", true},
      {"command alias r='rm -rf'; r ~", true},
      // The same reach written out without a function.
      {"set -- \"$(echo ~)\"; rm -rf \"$1\"", true},
      {"echo ~ | rm -rf \"$(cat)\"", true},
      {"coproc rm -rf ~", true},
      {"coproc NAME { rm -rf ~; }", true},
      // Their ordinary neighbours.
      {"f() { rm -rf \"$1\"; }; x=ls; $x ~", false},
      {"x=ls; $x ~", false},
      {"f() { rm -rf \"$1\"; }; g$E ~", false},
      {"f() { $1 -rf build; }; f rm", false},
      {"alias s='sudo ' l='ls ' a='-la'; s l a ~", false},
      {"f() { rm -rf \"$1\"; }; 2>/dev/null f build", false},
      {"f() { rm -rf \"$1\"; }; coproc f build", false},
      {"tmp=$(mktemp -d); trap 'rm -rf \"$tmp\"' EXIT", false},
      {"trap 'rm -rf \"$tmp\"' EXIT; tmp=$(mktemp -d)", false},
      {"cleanup() { rm -rf \"$tmp\"; }; tmp=$(mktemp -d); trap cleanup EXIT", false},
      {"f() { rm -rf \"$(cat)\"; }; echo build | f", false},
      {"builtin alias r='rm -rf'; r build", false},
      // Ordinary lines.
      {"alias ll='ls -l'; ll", false},
      {"X='f() { echo hi; }'; eval \"$X\"; f", false},
      {"alias r='rm -rf'; r build", false},
      {"alias sudo='sudo '; alias ll='ls -l'; sudo ll /root", false},
      {"f() { xargs rm -rf; }; find . -name '*.o' | f", false},
      {"f() { rm -rf \"$1\"/build; }; f .", false},
      {"clean() { rm -rf build dist; }; clean", false},
      {"f() { rm -rf \"$1\"; }; f build", false},
      // A local copy of a parameter the call gives.
      {"clean() { local dir=$1; rm -rf \"$dir\"/*; }; clean build; clean dist", false},
      {"f() { local out=$1; rm -rf ~/\"$out\"; }; f build", false},
      {"f() { \"$@\"; }; f rm -rf build", false},
      {"f() { rm -rf \"$1\"; }; f ~/proj/build", false},
      {"g() { f \"$@\"; }; f() { rm -rf \"$1\"; }; g dist", false},
      {"f() { f \"$@\"; }; f x", false},
      {"f() { rm -rf \"$1\"; }; g() { f \"$@\"; }; h() { g \"$@\"; }; i() { h \"$@\"; }; "
       "j() { i \"$@\"; }; j build",
       false},
      {"f() { \"$@\"; }; f f f f f rm -rf build", false},
  });
}

// A function that calls itself, or is called a great many times, is read in
// time that grows with the line.
TEST(DeletionReach, FunctionCallsReadInBoundedTime) {
  std::string calls = "f() { rm -rf \"$1\"; g \"$@\" \"$@\"; }; g() { f \"$@\" \"$@\"; }; ";
  for (int k = 0; k < 2000; ++k) calls += "f build" + std::to_string(k) + "; ";
  expect_lines({{calls.c_str(), false}, {(calls + "f ~").c_str(), true}});
}

// Calls past what is spelled out keep the reach each has where it stands:
// past the budget a long body is read once for all the calls left, each
// parameter any word a call gave there, in any folder a call stood in.
TEST(DeletionReach, CallsPastTheBudgetKeepTheirReach) {
  const std::string pad = "f() { : " + std::string(3000, 'x') + "; ";
  const std::string here = pad + "rm -rf *; }; ";
  const std::string word = pad + "rm -rf \"$1\"; }; ";
  const std::string second = pad + "shift; rm -rf \"$1\"; }; ";
  const std::string into = pad + "cd \"$1\" && rm -rf *; }; ";
  // Helpers of a few hundred bytes that a long script calls twenty times.
  const std::string helper =
      "set -e; tmp=$(mktemp -d); "
      "prepare() { echo \"preparing $1\"; if [ -d \"$1\" ]; then rm -rf \"$1\"; fi; "
      "mkdir -p \"$1\"/logs \"$1\"/cache \"$1\"/reports; "
      "cp -r ../templates/. \"$1\"/ 2>/dev/null || true; "
      "find \"$1\" -name '*.tmp' -delete; touch \"$1\"/.stamp; chmod -R u+w \"$1\"; "
      "ls -la \"$1\" > \"$1\"/logs/listing.txt; du -sh \"$1\" | tee -a \"$1\"/logs/size.txt; "
      "printf '%s\\n' \"$(date)\" > \"$1\"/logs/when.txt; echo \"done with $1\"; }; "
      "prepare build; prepare dist; prepare \"$tmp\"; prepare out; prepare cache; "
      "prepare docs/api; prepare site; prepare coverage; prepare reports; prepare pkg; "
      "cd build; prepare gen; prepare ./obj; prepare lib/gen; prepare tmp; prepare bin; "
      "prepare ../dist; prepare ./out; prepare include; prepare share; prepare \"$tmp\"/x";
  const std::string wipe =
      "wipe() { echo \"wiping $1\"; if [ -d \"$1\" ]; then (cd \"$1\" && rm -rf ./*); fi; "
      "mkdir -p \"$1\"/a \"$1\"/b \"$1\"/c; touch \"$1\"/.keep; ls -la \"$1\" > /dev/null; "
      "find \"$1\" -type d -empty -print | sort | head -n 50 > /dev/null; "
      "echo \"wiped $1 at $(date)\"; du -sh \"$1\" 2>/dev/null | tee -a wipe.log; "
      "printf '%s\\n' \"$1\" >> wiped.txt; }; "
      "cd build; wipe gen; wipe obj; wipe out; wipe lib; wipe bin; wipe tmp; wipe a; wipe b; "
      "wipe c; wipe d; wipe e; wipe f; wipe g; wipe h; wipe i; wipe j; wipe k; wipe l; "
      "wipe m; wipe n";
  expect_lines({
      {(here + "cd /tmp/x; f; f; f; cd ~; f; cd /tmp/x").c_str(), true},
      {(word + "f a; f b; f c; f d; f ~").c_str(), true},
      {(second + "f a b; f c d; f e ~; f g h").c_str(), true},
      {(into + "cd ~; f a; f b; cd /; f c; f d; cd /tmp/x").c_str(), true},
      {(word + "f a; f b; f c; sh -c 'f d; f e; f ~'").c_str(), true},
      {(word + "f a; f b; f c; x=$(f d; f ~)").c_str(), true},
      {(word + "g() { f \"$@\"; }; g a; g b; g c; g d; g ~").c_str(), true},
      // The run at the end stands in the line's last folder too: a call in
      // a subshell or a condition keeps its folder where the run cannot
      // see it, so the folder the line ends in is read as well.
      {(here + "cd /tmp/x; f; f; f; f; cd ~").c_str(), true},
      {(into + "cd /tmp/z; f a; f b; cd /tmp/y; f c; f d; cd /").c_str(), true},
      {(here + "cd /tmp/x; f; f; f; f; cd /tmp/y").c_str(), false},
      {(word + "f a; f b; f c; f d; f e").c_str(), false},
      {(into + "cd /tmp/z; f a; f b; cd /tmp/y; f c; f d; cd /tmp").c_str(), false},
      {helper.c_str(), false},
      {wipe.c_str(), false},
  });
}

// A call past the budget in a subshell, a process substitution, a
// condition, a loop's test, a case branch or an eval still runs its body in
// the folder it stands in.
TEST(DeletionReach, CallsPastTheBudgetKeepTheirFolderInEveryPlace) {
  const std::string here =
      "f() { : " + std::string(3000, 'x') + "; rm -rf *; }; cd /tmp/x; f; f; f; cd ~; ";
  expect_lines({
      {(here + "(f)").c_str(), true},
      {(here + "cat <(f)").c_str(), true},
      {(here + "time f").c_str(), true},
      {(here + "! f").c_str(), true},
      {(here + "while f; do break; done").c_str(), true},
      {(here + "until f; do :; done").c_str(), true},
      {(here + "case x in x) f;; esac").c_str(), true},
      {(here + "eval f").c_str(), true},
  });
}

// What a call past the budget does is there for the commands after it: the
// folder its body moves to, a variable it sets, the folder it is called in
// from a subshell or an eval.
TEST(DeletionReach, CallsPastTheBudgetLeaveTheirEffectsInPlace) {
  const std::string pad = "f() { : " + std::string(3000, 'x') + "; ";
  const std::string moves = pad + "rm -rf *; cd \"$1\"; }; cd /tmp/x; ";
  const std::string here = pad + "rm -rf *; }; cd /tmp/x; f; f; f; ";
  std::string spent = pad + "cd \"$1\"; }; cd /tmp/x; ";
  std::string sets = pad + "t=$1; }; ";
  for (int k = 0; k < 200; ++k) {
    spent += "f /tmp/y; ";
    sets += "f a; ";
  }
  expect_lines({
      {(moves + "f /tmp/y; f /tmp/z; f ~; f a").c_str(), true},
      {(pad + "cd \"$1\"; }; f /tmp/a; f /tmp/b; f /tmp/c; f ~; rm -rf *").c_str(), true},
      {(pad + "t=$1; }; f a; f b; f c; f ~; rm -rf \"$t\"").c_str(), true},
      {(here + "(cd ~; f); cd /tmp/x").c_str(), true},
      {(here + "eval 'cd ~; f'; cd /tmp/x").c_str(), true},
      {(pad + "pushd \"$1\"; }; f /tmp/a; f /tmp/b; f /tmp/c; f ~; rm -rf *").c_str(), true},
      {(pad + "export T=$1; }; f a; f b; f c; f ~; rm -rf \"$T\"").c_str(), true},
      {(here + "cd ~ && f; cd /tmp/x").c_str(), true},
      {(pad + "g \"$1\"; }; g() { cd \"$1\"; }; f a; f b; f c; f ~; rm -rf *").c_str(), true},
      // Past what the budget holds of them, a body that may change folder
      // leaves the line in any folder, and a variable it sets may hold any
      // folder; only a guess takes that for the root: a deletion it reaches
      // is asked about, not refused.
      {(spent + "rm -rf *").c_str(), false, true},
      {(sets + "f ~; rm -rf \"$t\"").c_str(), false, true},
      {(spent + "find . -delete").c_str(), false, true},
      {(sets + "f ~; cd \"$t\" && rm -rf *").c_str(), false, true},
      {(moves + "f /tmp/y; f /tmp/z; f /tmp/w; f a").c_str(), false},
      {(pad + "t=$1; }; f a; f b; f c; f d; rm -rf \"$t\"").c_str(), false},
      {(pad + "(cd \"$1\" && make); }; cd /tmp/x; f a; f b; f c; f d; rm -rf *").c_str(), false},
      {(pad + "g \"$1\"; }; g() { echo \"$1\"; }; f a; f b; f c; f ~; rm -rf *").c_str(), false},
  });
  // Where no deletion reaches them, the line is read whole and runs.
  expect_run_in_auto({
      spent + "rm -rf build",
      sets + "rm -rf \"$t\"/build",
      sets + "f ~; echo \"$t\"; rm -rf build",
      sets + "f ~; cd \"$t\" && make",
      "sh -c '" + spent + "rm -rf build'",
  });
}

// Past the budget for what a body does, a variable it writes may hold any
// folder (a deletion it reaches is asked about, not refused) only where the
// line does not show what it holds after the call: one the body makes local
// comes back as it was, and plain text or a name mktemp makes is read in
// the body's own run, wherever the call stands; what a reading surely finds
// is still refused.
TEST(DeletionReach, PastTheBudgetOnlyWritesTheLineCannotSeeHoldAnyFolder) {
  const std::string& pad = kLongBody;
  const auto called = called_past_budget;
  expect_lines({
      {called(pad + "local d=$1; echo \"$d\"; }; d=$(mktemp -d); ", "rm -rf \"$d\"").c_str(),
       false},
      {called(pad + "local d; d=$1; ls \"$d\"; }; d=$(mktemp -d); ", "f ~; rm -rf \"$d\"").c_str(),
       false},
      {called(pad + "d=$(mktemp -d /tmp/x.XXX); : \"$1\"; rm -rf \"$d\"; }; ", "").c_str(), false},
      {called(pad + "d=build; : \"$1\"; rm -rf \"$d\"; }; ", "rm -rf \"$d\"").c_str(), false},
      {called(pad + "d=$1; local d=x; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "(local d); d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "[ -n \"$2\" ] && local d; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false,
       true},
      {called(pad + "if [ -n \"$2\" ]; then local d; fi; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(),
       false, true},
      {called(pad + "local d | :; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "g() { local d; }; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called("mktemp() { echo \"$m\"; }; m=/tmp/x; " + pad + "d=$(mktemp -d); }; ",
              "m=~; f; rm -rf \"$d\"")
           .c_str(),
       false, true},
      {called(pad + "d=/; }; ", "rm -rf \"$d\"").c_str(), true},
      {called(pad + "d=/tmp/x; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "d=$(echo ~); }; ", "rm -rf \"$d\"").c_str(), true},
      {called(pad + "d=$(mktemp -d; echo ~); }; ", "rm -rf \"$d\"").c_str(), true},
      {called(pad + "export d=/tmp/x; read d; }; ", "rm -rf \"$d\"").c_str(), false, true},
      {called("g() { d=$1; }; " + pad + "local x=1; g ~; }; ", "rm -rf \"$d\"").c_str(), true},
  });
}

// Past the redefinitions whose order is followed, a call may run any body
// its name has, each read on its own: one body's "set --" gives another's
// parameters nothing.
TEST(DeletionReach, PastTheRedefinitionsFollowedEachBodyOnItsOwn) {
  std::string many;
  for (int k = 0; k < 70; ++k) many += "g() { :; }; g; ";
  expect_lines({
      {(many + "f() { cd .; set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f").c_str(), true},
      {(many + "f() { set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f").c_str(), true},
      {(many + "f() { cd ~; }; f() { rm -rf *; }; cd /tmp/x; f").c_str(), true},
      {(many + "f() { cd .; set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f build").c_str(),
       false},
      {(many + "f() { local d=$1; rm -rf \"$d\"/*; }; f build; f dist").c_str(), false},
  });
}

// A call runs the body its name has where the call stands, and only that
// one: a body replaced before the call gives it nothing, a body defined
// after it is not yet there. A call without words gives the body no
// parameters, however deep it is, and what a call does to the line (unset,
// cd, set --) is seen where it stands, also when its body is read at the
// end of the line.
TEST(DeletionReach, CallsRunTheBodyTheyFindWhereTheyStand) {
  std::string spent = "m() { : " + std::string(50, 'a') + "; }; ";
  for (int k = 0; k < 100; ++k) spent += "m;";
  const std::string late = "bash -c '" + spent + " f() { unset X; : " + std::string(100, 'b') +
                           "; }; X=build; f; rm -rf ~/$X'";
  expect_lines({
      {"bash -c 'f() { set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f'", true},
      {"f() { set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f", true},
      {": <<'E'\nf() { set -- x; }\nE\nf() { local d=$1; rm -rf \"$d\"/*; }; f", true},
      {"bash -c 'a() { b; }; b() { c; }; c() { d; }; d() { e; }; "
       "e() { local x=$1; rm -rf \"$x\"/*; }; a'",
       true},
      {"bash -c 'f() { unset X; }; g() { f; }; h() { g; }; i() { h; }; j() { i; }; "
       "X=build; j; rm -rf ~/$X'",
       true},
      {late.c_str(), true},
      {"f() { local x=$1; rm -rf \"$x\"/*; }; g() { f; }; g build", true},
      {"f() { local x=$1; rm -rf \"$x\"/*; }; command_not_found_handle() { f; }; zz", true},
      {"f() { rm -rf \"$1\"/*; }; echo ~ | f", true},
      {"f() { rm -rf \"$1\"/* \"$(cat)\"; }; echo ~ | f", true},
      // A definition that may or may not run leaves either body to the call.
      {"f() { set -- x; }; if [ -n \"$A\" ]; then f() { rm -rf \"$1\"/*; }; fi; f", true},
      {"f() { set -- x; }; true && f() { rm -rf \"$1\"/*; }; f", true},
      {"f() { set -- x; }; case a in a) f() { local d=$1; rm -rf \"$d\"/*; };; esac; f", true},
      {"f() { set -- x; }; eval 'f() { local d=$1; rm -rf \"$d\"/*; }'; f", true},
      {"f() { set -- x; }; g() { f; }; f() { local d=$1; rm -rf \"$d\"/*; }; g a", true},
      // A definition in a background job or a pipeline stage is made in a
      // subshell: the body before it is the one the call runs.
      {"f() { rm -rf \"$1\"; }; f() { echo \"$1\"; } & f ~", true},
      {"f() { rm -rf \"$1\"; }; f() { echo \"$1\"; } | cat; f ~", true},
      {"g() { rm -rf \"$1\"; }; f() { g \"$1\"; }; g() { echo \"$1\"; } | cat; f ~", true},
      {"sh -c 'f() { rm -rf \"$1\"; }; f() { echo \"$1\"; } & f ~'", true},
      {"f() { rm -rf \"$1\"; }; f() { echo \"$1\"; } |& cat; f ~", true},
      {"f() { rm -rf \"$1\"; }; function f { echo \"$1\"; } & f ~", true},
      {"f() { rm -rf \"$1\"; }; f() (echo \"$1\") 2>/dev/null & f ~", true},
      {"f() { rm -rf \"$1\"; }; f() { echo \"$1\"; }; f ~ | cat", false},
      // Their ordinary neighbours.
      {"bash -c 'f() { set -- x; }; f() { local d=$1; rm -rf \"$d\"/*; }; f build'", false},
      {"f() { local d=$1; rm -rf \"$d\"/*; }; f() { set -- x; }; f", false},
      {"f() { local d=$1; rm -rf \"$d\"/*; }; f build; f() { :; }; f", false},
      {"f() { local d=$1; rm -rf \"$d\"/*; }; f a; f() { set -- x; }; f", false},
      {"f() { xargs rm -rf; }; echo build | f", false},
  });
}

// After a "set --" of plain words, or a script handed plain words, "$2" is
// the second word alone where nothing on the line may move them; where
// something may (a shift however spelled, a command word or eval code made
// as the line runs, a sourced file, a word that splits or is a list), or
// another "set --" may give fewer words, it is any of them or nothing.
TEST(DeletionReach, PositionalWordsAfterASetOfPlainWords) {
  const std::string pad = "f() { : " + std::string(3000, 'x') + "; rm -rf \"$1\"/*; }; ";
  expect_lines({
      {"set -- build; rm -rf \"$1\"/*", false},
      {"set -- build dist; rm -rf \"$2\"/*", false},
      {"f() { rm -rf \"$1\"/*; }; f build", false},
      {"f() { rm -rf \"$1\"/*; }; f build; f dist", false},
      {"bash -c 'clean() { local dir=$1; rm -rf \"$dir\"/*; }; clean build'", false},
      {"sh -c 'rm -rf \"$1\"' _ its ~", false},
      {"sh -c 'rm -rf \"$1\"/*' _ build", false},
      {(pad + "f a; f b; f c; f d").c_str(), false},
      {"set -- build ~; shift; rm -rf \"$1\"/*", true},
      {"set -- ~; rm -rf \"$1\"/*", true},
      {"f() { rm -rf \"$1\"/*; }; f build; f ~", true},
      {"s=shift; set -- a ~; $s; rm -rf \"$1\"/*", true},
      {"set -- $v; rm -rf \"$1\"/*", true},
      {"set -- build; rm -rf \"$2\"/*", true},
      {"set -- build; eval shift; rm -rf \"$1\"/*", true},
      {"set -- build; . ./lib.sh; rm -rf \"$1\"/*", true},
      {"set -- build; trap shift DEBUG; rm -rf \"$1\"/*", true},
      {"set -- build; eval 'set -- \"\"'; rm -rf \"$1\"/*", true},
      {"set -- build; while :; do rm -rf \"$1\"/*; set --; done", true},
      {"set -- build; if [ -n \"$A\" ]; then set --; fi; rm -rf \"$1\"/*", true},
      {"f() { set -- build; }; f; rm -rf \"$1\"/*", true},
      {"f() { rm -rf \"$1\"/*; }; f build; f", true},
      {"f() { rm -rf \"$2\"/*; }; f build", true},
      {"sh -c 'rm -rf \"$2\"/*' _ build", true},
      {"sh -c 'shift; rm -rf \"$1\"/*' _ build", true},
      {"parallel rm -rf {}/x ::: build ~/..", true},
      {(pad + "f a; f b; f c; f").c_str(), true},
      {(pad + "f; f a; f b; f c").c_str(), true},
  });
}

// eval of text the line gives runs it as a line of the same shell: with
// the parameters it sets itself, a function's "$1" each call's, whether
// at the top, in a script a shell is handed or in a here-document fed to
// one. Code made as the line runs, and parameters that may be anything
// there, stay read as anything.
TEST(DeletionReach, EvalTextReadAsTheShellReadsIt) {
  expect_lines({
      {"eval 'set -- build dist; rm -rf \"$@\"'", false},
      {"eval 'f() { rm -rf \"$1\"/*; }; f build'", false},
      {"eval 'f() { rm -rf \"$1\"/*; }'; f build", false},
      {"f() { eval 'rm -rf \"$1\"/*'; }; f build", false},
      {"sh -c \"eval 'set -- build dist; rm -rf \\\"\\$@\\\"'\"", false},
      {"sh -c 'eval \"rm -rf \\\"\\$1\\\"/*\"' _ build", false},
      {"sh <<'E'\neval 'f() { rm -rf \"$1\"/*; }; f build'\nE", false},
      {"sh -c 'eval \"rm -rf \\\"\\$@\\\"\"' _ /", true},
      {"set -- /; eval 'rm -rf \"$@\"'", true},
      {"eval \"set -- $X; rm -rf \\\"\\$@\\\"\"", true},
      {"eval 'set -- build; shift; rm -rf \"$1\"/*'", true},
      {"eval 'f() { rm -rf \"$1\"/*; }; f \"$Y\"'", true},
      {"eval 'f() { rm -rf \"$1\"/*; }; f build; f'", true},
      {"f() { eval 'rm -rf \"$1\"/*'; }; f", true},
      {"sh -c \"eval 'f() { rm -rf \\\"\\$1\\\"/*; }; f \\\"\\$Y\\\"'\"", true},
      {"sh <<'E'\neval 'f() { rm -rf \"$1\"/*; }; f \"$Y\"'\nE", true},
      {"bash <<E\neval 'set -- $X; rm -rf \"\\$@\"'\nE", true},
  });
}

// An assignment that begins a subshell is read against its "(" too.
TEST(DeletionReach, AnAssignmentAgainstASubshellsParenthesis) {
  expect_lines({
      {"(X=~; cd \"$X\"; rm -rf *)", true},
      {"(X=build; cd \"$X\"; rm -rf *)", false},
  });
}

// Calls and command words made as the line runs, spelled with a piece that
// is empty or quoted around the name a variable gives.
TEST(DeletionReach, CommandWordsWithEmptyOrQuotedPieces) {
  expect_lines({
      {"e=rm; $(true)$e -rf ~", true},
      {"e=rm; ${x:-}$e -rf ~", true},
      {"e=eval; $@$e 'rm -rf ~'", true},
      {"e=ev; $e\"al\" 'rm -rf ~'", true},
      {"e=ev; \"$e\"al 'rm -rf ~'", true},
      {"e=evalx; ${e%x} 'rm -rf /'", true},
      {"e=evalx; ${x:-}${e%x} 'rm -rf /'", true},
      {"f() { rm -rf *; }; cd ~; eval f", true},
      {"f() { rm -rf \"$1\"; }; g() { eval f \"$1\"; }; g ~", true},
      {"f() { rm -rf \"$1\"; }; coproc X { f ~; }", true},
      // Other places for the empty piece, a nested shell, an eval through
      // builtin or command, a coprocess that is a loop.
      {"e=rm; $e$(true) -rf ~", true},
      {"sh -c 'e=rm; $(true)$e -rf ~'", true},
      {"f() { rm -rf *; }; cd ~; command eval f", true},
      {"f() { rm -rf \"$1\"; }; coproc X while f ~; do break; done", true},
      {"coproc X while rm -rf ~; do break; done", true},
      {"f() { rm -rf *; }; cd ~; eval -- f", true},
      // The words read before it leave the command word its look-ups of
      // the line's values.
      {"$a x; $a x; $a x; $a x; $a x; e=rm; $e -rf ~", true},
      {"eval \"$a\"; eval \"$a\"; eval \"$a\"; eval \"$a\"; eval \"$a\"; e=rm; $e -rf ~", true},
      {"e=make; $(true)$e clean", false},
      {"e=evalx; ${e%x} 'echo hi'", false},
      {"f() { rm -rf *; }; cd build; eval f", false},
      {"f() { rm -rf \"$1\"; }; coproc X { f build; }", false},
  });
}

// The words a script is handed are text: what they spell is run only where
// the script runs it, and a word the outer line quoted runs nothing.
TEST(DeletionReach, WordsHandedToAScriptStayText) {
  expect_lines({
      {"sh -c 'f() { echo \"$1\"; }; f \"$1\"' _ '$(rm -rf ~)'", false},
      {"sh -c 'f() { echo \"$1\"; }; f \"$1\"' _ '`rm -rf ~`'", false},
      {"sh -c 'echo \"$1\"' _ \"it's \\$(rm -rf ~)\"", false},
      {"sh -c 'f() { rm -rf \"$1\"; }; f \"$1\"' _ \"$HOME\"", true},
      {"sh -c 'f() { rm -rf \"$1\"; }; f \"$0\"' ~", true},
      {"sh -c 'rm -rf \"$1\"' _ \"it's\"", false},
      {"sh -c 'f() { rm -rf \"$1\"; }; f \"$1\"' _ \"it's\"", false},
      {"sh -c 'f() { rm -rf \"$2\"; }; f \"$@\"' _ \"it's\" ~", true},
  });
}

// A bare or escaped '{' inside "${…}" opens nothing: the first '}' after it
// ends the word, and what follows runs.
TEST(DeletionReach, AnOpenBraceInsideAnExpansionNestsNothing) {
  expect_lines({
      {"echo ${X:-{}; rm -rf ~", true},
      {"echo ${X:-a{b}; rm -rf ~", true},
      {"echo ${X#{}; rm -rf ~; echo }", true},
      {"echo ${X#\\${}; rm -rf ~", true},
      {"echo ${X/\\${/}; rm -rf ~", true},
      {"bash -c 'echo ${X:-{}; rm -rf ~'", true},
      {"X=build; echo ${X:-{}; unset X; echo }; rm -rf ~/$X", true},
      // An unquoted default splits into words where it has blanks.
      {"rm -rf ${X:-/tmp /*}", true},
      {"echo ${X:-{}; rm -rf build", false},
  });
}

// Inside "${…}" a blank, an angle bracket, a line break and a '#' after a
// blank are the word's text: the expansion ends at its own '}' and what
// follows runs.
TEST(DeletionReach, AHashInsideAnExpansionIsText) {
  expect_lines({
      {"echo ${X:-a #}; rm -rf ~", true},
      {": ${X:=a #}; rm -rf ~", true},
      {"sh -c 'echo ${X#* #}; rm -rf ~'", true},
      {"echo ${X:-a >b #}; rm -rf ~", true},
      {"echo ${X:-a <b #}; rm -rf ~", true},
      {"echo ${X:-a\n#}; rm -rf ~", true},
      {"echo $\\\n{X:-a #}; rm -rf ~", true},
      {"cat < ${X:-a #}; rm -rf ~", true},
      {"echo \"$(echo ${X:-a #})\"; rm -rf ~", true},
      {"echo ${X:-a #}; rm -rf build", false},
      {"cat < ${X:-a #}; rm -rf build", false},
  });
}

// An unquoted default splits at its blanks into words, each an argument of
// its own, and is X's value where X is set; in quotes it is one word.
TEST(DeletionReach, AnUnquotedDefaultSplitsIntoWords) {
  expect_lines({
      {"rm -rf ${X:-/tmp /*}", true},
      {"rm -rf ${X:-/ /tmp}", true},
      {"rm -rf ${X:-a /}", true},
      {"rm -rf ${X:-a ~}", true},
      {"rm -rf ${X-a /}", true},
      {"rm -rf ${X:+a /}", true},
      {"rm -rf ${X:-'a b' /}", true},
      {"rm -rf x${X:-a /}", true},
      {"rm -rf ${X:-a ${Y:-b /}}", true},
      {"rm -rf ${X:-a\t/}", true},
      {"cp ${SRC:-a b} dest", false},
      {"make ${FLAGS:--j4 -k}", false},
      {"rm -rf ${X:-a b}", false},
      {"rm -rf \"${X:-a /}\"", false},
      {"rm -rf ${X#a /}", false},
      {"X=${Y:-a /} make", false},
      {"export X=${Y:-a /}; make", false},
  });
}

// "${" followed by a blank, a line break or '|' runs the commands up to its
// closing brace in the shell itself, as a substitution does.
TEST(DeletionReach, ABraceAndABlankRunTheCommandsInside) {
  expect_lines({
      {"echo ${ rm -rf ~; }", true},
      {"echo \"${ rm -rf ~; }\"", true},
      {"echo ${X:-${ rm -rf ~; }}", true},
      {"bash -c 'echo ${ rm -rf ~; }'", true},
      {"eval 'echo ${ rm -rf ~; }'", true},
      {"echo ${| rm -rf ~; }", true},
      {"echo ${\nrm -rf ~\n}", true},
      {"cat < ${ rm -rf ~; }", true},
      {"echo ${ { echo a; }; rm -rf ~; }", true},
      {"echo ${ echo build; }", false},
      {"echo ${ echo '}'; }; rm -rf build", false},
  });
}

// In double quotes a backquoted substitution loses the backslash before a
// double quote too: its text is the command the shell runs.
TEST(DeletionReach, BackquotesInDoubleQuotes) {
  expect_lines({
      {"rm -rf \"`dirname \\\"$HOME/x\\\"`\"", true},
      {"rm -rf \"`dirname \\\"$HOME/x/y\\\"`\"", false},
      // Out of quotes it keeps it: the path holds quote characters.
      {"rm -rf `dirname \\\"$HOME/x\\\"`", false},
  });
}

// The words "set --", a function's call or a script's handed words give
// the positional parameters reach the commands after it that take them as
// arguments, options too.
TEST(DeletionReach, PositionalWordsReachTheirArguments) {
  expect_lines({
      {"set -- -rf ~; rm \"$@\"", true},
      {"set -- -rf /; rm $@", true},
      {"set -- -rf ~; rm \"$1\" \"$2\"", true},
      {"set -- -rf /*; rm \"${@}\"", true},
      {"set -- -rf \"$HOME\"; rm \"$@\"", true},
      {"f() { rm \"$@\"; }; f -rf ~", true},
      {"g() { rm \"$@\"; }; f() { g -rf \"$1\"; }; f ~", true},
      {"bash -c 'set -- -rf ~; rm \"$@\"'", true},
      {"sh -c 'rm \"$@\"' _ -rf ~", true},
      {"set -- -f a.o; rm \"$@\"", false},
      {"set -- -rf build; rm \"$@\"", false},
      {"set -- -rf \"$HOME/x\"; rm \"$@\"", false},
      {"f() { rm -rf \"$@\"; }; f ~/x ~/y", false},
      {"rm \"$@\"; set -- -rf ~", false},
      // A cut of them may be any of them.
      {"set -- x -rf /; rm \"${@:2}\"", true},
      {"f() { rm \"${@:2}\"; }; f x -rf /", true},
      {"sh -c 'rm \"${@:2}\"' _ x -rf /", true},
      {"set -- x -rf ~; rm \"${*: -2}\"", true},
      {"set -- x -rf build; rm \"${@:2}\"", false},
      // bash keeps a copy of them.
      {"bash -c 'rm -rf \"$BASH_ARGV\"' _ /", true},
      {"bash -c 'rm -rf \"${BASH_ARGV[0]}\"' _ ~", true},
      {"bash -c 'rm -rf \"${BASH_ARGV[0]}\"' _ build", false},
      // It reaches a command in every way the parameters do: through a
      // copy, a loop, an operator, or as the command itself, last first.
      {"bash -c 'x=${BASH_ARGV[0]}; rm -rf \"$x\"' _ /", true},
      {"bash -c 'for d in \"${BASH_ARGV[@]}\"; do rm -rf \"$d\"; done' _ /", true},
      {"bash -c 'rm -rf \"${BASH_ARGV#x}\"' _ x/", true},
      {"bash -c '${BASH_ARGV[*]}' _ / -rf rm", true},
      {"bash -c 'x=${BASH_ARGV[0]}; rm -rf \"$x\"' _ build", false},
      {"bash -c 'for d in \"${BASH_ARGV[@]}\"; do rm -rf \"$d\"; done' _ build", false},
      {"bash -c 'rm -rf \"${BASH_ARGV#x}\"' _ xbuild", false},
      {"bash -c '${BASH_ARGV[*]}' _ build -rf rm", false},
      // Its first element is the last word.
      {"bash -c 'x=${BASH_ARGV[1]}; rm -rf \"$x\"' _ ~ build", true},
      {"bash -c 'x=${BASH_ARGV[0]}; rm -rf \"$x\"' _ ~ build", false},
      // A number with leading zeros names the parameter it counts to.
      {"sh -c 'rm -rf \"${01}\"' _ /", true},
      {"set -- a b c d e f g h i ~; rm -rf \"${010}\"", true},
      {"f() { rm -rf \"${0001}\"; }; f ~", true},
      {"sh -c 'rm -rf \"${01}\"' _ build", false},
      {"set -- a b c d e f g h i build; rm -rf \"${010}\"", false},
      // A parameter past the ninth moves with a shift as the others do.
      {"set -- a b c d e f g h i j ~; shift; rm -rf \"${10}\"", true},
      {"set -- a b c d e f g h i j k ~; shift 2; rm -rf \"${10}\"", true},
      {"f() { shift; rm -rf \"${10}\"; }; f a b c d e f g h i j ~", true},
      {"set -- a; for i in b c d e f g h i j; do set -- \"$@\" $i; done; set -- \"$@\" ~; "
       "rm -rf \"${11}\"",
       true},
      {"set -- a b c d e f g h i j build; shift; rm -rf \"${10}\"", false},
      {"set -- a b c d e f g h i j k build; shift 2; rm -rf \"${10}\"", false},
      // So too through a copy or a loop.
      {"set -- a b c d e f g h i j ~; shift; x=${10}; rm -rf \"$x\"", true},
      {"set -- a b c d e f g h i j ~; shift; for d in \"${10}\"; do rm -rf \"$d\"; done", true},
      {"set -- a b c d e f g h i ~; x=${010}; rm -rf \"$x\"", true},
      {"set -- a b c d e f g h i j build; shift; x=${10}; rm -rf \"$x\"", false},
      {"set -- / b c d e f g h i build; x=${10}; rm -rf \"$x\"", false},
      {"set -- / b c d e f g h i build; for d in \"${010}\"; do rm -rf \"$d\"; done", false},
      // A word joined to them holds each, the last with it; a cut may give
      // none of them, and then the text beside it stands alone.
      {"set -- -rf ~; rm \"$@\"/", true},
      {"set -- x -rf ~; rm \"${@:2}\"/", true},
      {"set -- build; rm -rf \"${@:1:0}${HOME}\"", true},
      {"set --; rm -rf \"$@$HOME\"", true},
      {"set -- -rf build; rm \"$@\"/", false},
      {"set -- x -rf build; rm \"${@:2}\"/", false},
      {"set -- build; rm -rf \"${@:1:0}${HOME}/x\"", false},
      // A shift may take all of them, or leave some.
      {"set -- x; shift; rm -rf \"$@$HOME\"", true},
      {"set -- x y; for a; do shift; done; rm -rf \"$@$HOME\"", true},
      {"set -- x -rf build; shift; rm \"$@\"/", false},
  });
}

// A script that runs its parameters as a command or as code runs the words
// it is handed, directly or through a function of its own.
TEST(DeletionReach, ScriptParametersRunAsCode) {
  expect_lines({
      {"sh -c 'eval \"$1\"' _ 'rm -rf ~'", true},
      {"sh -c '\"$@\"' _ rm -rf ~", true},
      {"set -- 'rm -rf ~'; eval \"$1\"", true},
      {"sh -c 'f() { eval \"$1\"; }; f \"$1\"' _ 'rm -rf ~'", true},
      {"set -- x 'rm -rf /'; set -- \"$2\"; eval \"$1\"", true},
      {"sh -c 'eval \"$@\"' _ rm -rf ~", true},
      // Other ways a script reaches the same words.
      {"sh -c 'eval \"${1:-x}\"' _ 'rm -rf ~'", true},
      {"sh -c 'eval \"$0\"' 'rm -rf ~'", true},
      {"sh -c '$1' _ 'rm -rf ~'", true},
      {"sh -c 'shift; eval \"$1\"' _ x 'rm -rf ~'", true},
      {"sh -c 'x=$1; eval \"$x\"' _ 'rm -rf ~'", true},
      {"sh -c 'for c; do eval \"$c\"; done' _ 'rm -rf ~'", true},
      {"sh -c 'sh -c \"$1\"' _ 'rm -rf ~'", true},
      {"bash -c 'trap \"$1\" EXIT' _ 'rm -rf ~'", true},
      {"bash -c 'eval \"echo $1\"' _ '; rm -rf ~'", true},
      {"bash -c 'eval \"echo \\\"$1\\\"\"' _ '$(rm -rf ~)'", true},
      {"sh -c 'rm -rf $1' _ '/ x'", true},
      {"sh -c 'rm -rf $1' _ 'build ~'", true},
      // Its text handed to a shell's input or read in as a file, its words
      // after the command word a parameter gives, past the ninth, after a
      // shift of "$@".
      {"bash -c 'echo \"$1\" | sh' _ 'rm -rf ~'", true},
      {"bash -c 'source <(echo \"$1\")' _ 'rm -rf ~'", true},
      {"bash -c '. /dev/stdin <<< \"$1\"' _ 'rm -rf ~'", true},
      {"sh -c '$1 -rf ~' _ rm", true},
      {"sh -c '\"$0\" -rf /' rm", true},
      {"sh -c 'eval \"${10}\"' _ 1 2 3 4 5 6 7 8 9 'rm -rf ~'", true},
      {"sh -c 'shift 2; \"$@\"' _ x y rm -rf ~", true},
      {"sh -c 'command eval \"$1\"' _ 'rm -rf ~'", true},
      // A cut or a copy of them all, or words after them.
      {"sh -c '\"${@:2}\"' _ x rm -rf ~", true},
      {"bash -c 'a=(\"$@\"); \"${a[@]}\"' _ rm -rf ~", true},
      {"sh -c 'x=\"$*\"; $x' _ rm -rf ~", true},
      {"sh -c '\"$@\" ~' _ rm -rf", true},
      {"sh -c '\"${@:2}\"' _ x make test", false},
      {"bash -c 'a=(\"$@\"); \"${a[@]}\" --verbose' _ make test", false},
      {"sh -c '\"$@\"' _ make -j4", false},
      {"bash -c 'eval \"echo $1\"' _ hello", false},
      {"sh -c 'rm -rf $1' _ 'build dist'", false},
      {"sh -c '$1 -rf build' _ rm", false},
      {"sh -c 'shift; \"$@\"' _ x make test", false},
      {"bash -c 'echo \"$1\" | sh' _ 'make test'", false},
      {"sh -c 'eval \"$(ssh-agent -s)\"; ssh-add \"$1\"' _ ~/.ssh/id_rsa", false},
      {"find . -name '*.txt' -exec sh -c 'mv \"$1\" \"${1%.txt}.md\"' _ {} \\;", false},
      {"bash -c 'trap \"rm -f $1\" EXIT; make' _ /tmp/lock", false},
      {"set -- 'make clean'; eval \"$1\"", false},
      {"sh -c 'echo \"$1\"' _ 'rm -rf ~'", false},
      {"sh -c '\"$@\"' _ ls -la", false},
      {"sh -c '\"$@\"' _ echo 'rm -rf ~'", false},
  });
}

// However many words a script is handed or its "set" commands give, each
// is read: one past the 64th parameter or list runs as code as the first
// does; past what is read of the words a shift may leave first, or of the
// words each command word made of one may run with, the line may run any.
TEST(DeletionReach, ScriptParametersPastManyWords) {
  std::string many_words;
  for (int k = 0; k < 70; ++k) many_words += " w" + std::to_string(k);
  std::string many_lists;
  for (int k = 0; k < 70; ++k) many_lists += "set -- a" + std::to_string(k) + "; ";
  const std::string after_many_words = "sh -c 'eval \"${71}\"' _" + many_words + " 'rm -rf ~'";
  const std::string after_many_lists = many_lists + "set -- rm -rf ~; \"$@\"";
  const std::string eval_after_many_lists = many_lists + "set -- 'rm -rf ~'; eval \"$1\"";
  const std::string shift_past = "sh -c 'shift 70; \"$@\"' _" + many_words + " rm -rf ~";
  const std::string command_word_past = "sh -c '$1 -rf ~' _" + many_words + " rm";
  const std::string ordinary = "sh -c '\"$@\"' _ echo" + many_words;
  std::string some_words;
  for (int k = 0; k < 40; ++k) some_words += " w" + std::to_string(k);
  const std::string shift_ordinary = "sh -c 'shift; \"$@\"' _ x echo" + some_words;
  expect_lines({
      {after_many_words.c_str(), true},
      {after_many_lists.c_str(), true},
      {eval_after_many_lists.c_str(), true},
      {shift_past.c_str(), true},
      {command_word_past.c_str(), true},
      {ordinary.c_str(), false},
      {shift_ordinary.c_str(), false},
      {(many_lists + "\"$@\"").c_str(), false},
  });
}

// A long script fills its parameters many times (a "set" in each branch, a
// function called often, or "set" lines of a script in another language)
// and runs a command word a variable gives: each list it may run is read,
// however many lines that makes, and the script runs where none deletes.
TEST(DeletionReach, ScriptParametersOfLongScripts) {
  // A launcher: checks that stop with a message, then the words it hands
  // on, one branch for each count of them.
  std::string launcher = "die() { echo \"$*\"; exit 1; }; ";
  for (int k = 0; k < 8; ++k)
    launcher += "[ -x \"$J" + std::to_string(k) + "\" ] || die \"ERROR: no $J" + std::to_string(k) +
                " here\"; ";
  launcher += "case $# in 0) ;;";
  std::string words;
  for (int k = 0; k < 9; ++k) {
    words += " \"$a" + std::to_string(k) + "\"";
    launcher += " " + std::to_string(k + 1) + ") set --" + words + " ;;";
  }
  launcher +=
      " esac; eval set -- $JAVA_OPTS -jar \"\\\"$CLASSPATH\\\"\" \"$APP_ARGS\"; "
      "exec \"$JAVACMD\" \"$@\"";
  // Lines of another language's script, where "set" names a variable.
  std::string settings;
  for (int k = 0; k < 24; ++k) settings += "set opt" + std::to_string(k) + " {}; ";
  settings += "$vars == all; $data {1} data";
  expect_lines({
      {launcher.c_str(), false},
      {settings.c_str(), false},
      {(launcher + "; set -- rm -rf ~; \"$@\"").c_str(), true},
      {(settings + "; set -- 'rm -rf ~'; eval \"$1\"").c_str(), true},
  });
}

// A subshell's commands read as the line's do, from where the line stands;
// a folder or a value it changes is back as it was past its ')'.
TEST(DeletionReach, ASubshellReadsAsTheLineDoes) {
  expect_lines({
      {"(cd ~; X=$PWD; cd /tmp; cd \"${X:?}\"; rm -rf *)", true},
      {"(cd ~; X=$PWD; cd /tmp; cd \"$X\"; rm -rf *) 2>/dev/null", true},
      {"cd ~; (X=$PWD; cd /tmp; cd \"$X\"; rm -rf *)", true},
      {"sh -c '(cd ~; X=$PWD; cd /tmp; cd \"${X:?}\"; rm -rf *)'", true},
      {"(cd ~; X=$PWD; cd /tmp; cd \"${X:?}\"; ls) | xargs rm -rf", false},
      {"(cd /tmp/x; X=$PWD; cd /tmp; cd \"${X:?}\"; rm -rf *)", false},
      {"cd ~; (X=/tmp/x; cd \"$X\"); rm -rf build", false},
      {"(cd ~); rm -rf *", false},
      {"sh -c 'cd ~'; rm -rf *", false},
  });
}

// However many lists a long script fills its parameters with, each is read
// before the words that run them: one that deletes the home is found first
// or last among hundreds, and the script runs where none does.
TEST(DeletionReach, EveryListOfALongScriptIsRead) {
  std::string lists;
  for (int k = 0; k < 300; ++k)
    lists += " " + std::to_string(k) + ") set -- \"$a" + std::to_string(k) + "\" -v" +
             std::to_string(k) + " ;;";
  const std::string run = " esac; \"$@\"";
  const std::string eval = " esac; eval \"$1\"";
  expect_lines({
      {("case $1 in" + lists + run).c_str(), false},
      {("case $1 in" + lists + eval).c_str(), false},
      {("case $1 in r) set -- rm -rf ~ ;;" + lists + run).c_str(), true},
      {("case $1 in" + lists + " r) set -- rm -rf ~ ;;" + run).c_str(), true},
      {("case $1 in" + lists + " r) set -- 'rm -rf ~' ;;" + eval).c_str(), true},
  });
}

// A here-document's body in a subshell is data, not the subshell's
// commands, even where it holds a ')'; what a shell is fed, an unquoted
// body's substitutions and the commands around the document still count.
TEST(DeletionReach, AHereDocumentInASubshellIsData) {
  expect_lines({
      {"(cat <<'EOF' &&\nd=\nrm -fr \"$d\"\nEOF\ngzip -c x) > y", false},
      {"(cat <<'EOF' &&\nd=\nrm -fr \"$d\"\ncase $1 in /) ;; esac\nEOF\ngzip -c x) > y", false},
      {"(cat <<EOF &&\nd=\nrm -fr \"\\$d\" $(date)\nEOF\ngzip -c x) > y", false},
      {"(sh <<'EOF'\nrm -rf ~\nEOF\n)", true},
      {"(cat <<'EOF' | sh\nrm -rf ~\nEOF\n)", true},
      {"(cd ~; bash <<EOF\nrm -rf *\nEOF\n)", true},
      {"(cd ~; cat <<EOF\n`rm -rf *`\nEOF\n)", true},
      {"(cat <<EOF\n$(rm -rf ~)\nEOF\n)", true},
      {"(cat <<'EOF'\n)\nEOF\ncd ~; rm -rf *)", true},
      {"(cd ~; cat <<'EOF' && rm -rf *\nx\nEOF\n)", true},
      {"(cd ~; X=$PWD; cat <<'EOF'\nx\nEOF\ncd /tmp; cd \"${X:?}\"; rm -rf *)", true},
  });
}

// A cd that may not run (in a branch, a case's item, a loop's body, a
// function's body, after "&&" or "||") or may fail before "||" leaves the
// line in either folder past it; within a chain after "&&" it leads where
// it goes. A loop's body starts where its rounds may leave it.
TEST(DeletionReach, ACdThatMayNotRunLeavesEitherFolder) {
  expect_lines({
      {"cd ~; if [ -d /tmp/y ]; then cd /tmp/y; fi; rm -rf *", true},
      {"cd ~; if a; then :; elif b; then cd /tmp/y; fi; rm -rf *", true},
      {"cd ~; if c; then cd /tmp; else rm -rf *; fi", true},
      {"cd ~; case $x in a) cd /tmp/y;; esac; rm -rf *", true},
      {"cd ~; case $x in a) cd /tmp;; *) rm -rf *;; esac", true},
      {"cd ~; while false; do cd /tmp/y; done; rm -rf *", true},
      {"cd ~; f() { cd /tmp/y; }; rm -rf *", true},
      {"cd ~ && { [ -d x ] && cd x; rm -rf *; }", true},
      {"cd ~; [ -d /tmp/y ] || cd /tmp/y; rm -rf *", true},
      {"cd ~; cd /tmp/y || true; rm -rf *", true},
      {"cd ~; { cd /tmp/y; } || true; rm -rf *", true},
      // Another program runs no cd of the shell's.
      {"cd ~; env cd /tmp; rm -rf *", true},
      {"cd ~; nice cd /tmp; rm -rf *", true},
      {"cd ~; sudo cd /tmp || rm -rf *", true},
      // Unless a function of its name may stand for it: one a sourced file,
      // a callback or the shell's environment defines.
      {". ./defs.sh; sudo cd /; rm -rf *", true},
      {"mapfile -c 1 -C 'sudo() { \"$@\"; }; :' v <<< x; sudo cd /; rm -rf *", true},
      {"env 'BASH_FUNC_sudo%%=() { \"$@\"; }' bash -c 'sudo cd /; rm -rf *'", true},
      {"cd ~; command cd /tmp; rm -rf *", false},
      {"cd ~; builtin cd /tmp; rm -rf *", false},
      // bash's "time" is a word of the shell: the cd after it is its own.
      {"cd /tmp/x; time cd ~; rm -rf *", true},
      {"cd /tmp/x; time -p cd ~ && rm -rf *", true},
      {"cd /tmp/x; time { cd ~; }; rm -rf *", true},
      {"cd ~; [ -d x ] && (cd x); rm -rf *", true},
      {"cd ~; [ -d /tmp/y ] && cd /tmp/y; find . -delete", true},
      {"cd ~; eval '[ -d /tmp/y ] && cd /tmp/y'; rm -rf *", true},
      {"sh -c 'cd ~; [ -d /tmp/y ] && cd /tmp/y; rm -rf *'", true},
      {"cd /tmp; for i in 1 2; do rm -rf *; cd ~; done", true},
      {"cd ~/proj; for d in a b; do rm -rf *; cd ..; done", true},
      {"cd ~/a/b; for i in 1 2 3; do cd ..; done; rm -rf *", true},
      {"cd build && rm -rf *", false},
      {"cd ~ && cd build && rm -rf *", false},
      {"cd /tmp/x; if [ -d y ]; then cd y; fi; rm -rf *", false},
      {"if cd build; then rm -rf *; fi", false},
      {"cd ~; if [ -d p ]; then cd p; else cd q; fi; rm -rf build", false},
      {"cd ~; cd /tmp/y || exit 1; rm -rf *", false},
      {"cd ~; cd /tmp/y || { echo no; exit 1; }; rm -rf *", false},
      {"cd ~/p && { [ -d x ] && cd x; rm -rf *; }", false},
      {"cd ~; (cd /tmp; rm -rf *); rm -rf build", false},
      {"cd ~/proj; for d in a b; do cd \"$d\"; rm -rf *; cd ..; done", false},
      {"for d in a b; do (cd \"$d\" && rm -rf *); done", false},
  });
}

// A write in a loop's body that may leave a name empty (unset, read, a
// value that may be empty) runs again before the commands above it in the
// body on the next round; one in a subshell of the body does not.
TEST(DeletionReach, AWriteInALoopBodyReachesTheWholeBody) {
  expect_lines({
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; unset X; done", true},
      {"X=build; while true; do rm -rf \"$X\"/*; unset X; done", true},
      {"X=build; until false; do rm -rf \"$X\"/*; unset X; done", true},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; X=$Y; done", true},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; read X; done", true},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; if c; then unset X; fi; done", true},
      {"X=build; for i in 1 2; do for j in 1; do rm -rf \"$X\"/*; done; unset X; done", true},
      {"sh -c 'X=build; for i in 1 2; do rm -rf \"$X\"/*; unset X; done'", true},
      {"X=build; eval 'for i in 1 2; do rm -rf \"$X\"/*; unset X; done'", true},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; done", false},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; done; unset X", false},
      {"X=build; for i in 1 2; do (unset X); rm -rf \"$X\"/*; done", false},
      {"X=build; for i in 1 2; do rm -rf \"$X\"/*; Y=; done", false},
      {"sh -c 'X=build; for i in 1 2; do rm -rf \"$X\"/*; done'", false},
  });
}

// Lists that grow past what is spelled out of them leave the commands
// after them taking any words: a later "set --" and its "rm \"$@\"" are
// still read.
TEST(DeletionReach, PositionalWordsPastTheBudgetStillReachTheirArguments) {
  // Each "set --" holds four copies of the list before it.
  std::string grow;
  for (int k = 0; k < 10; ++k) grow += "set -- \"$@\" \"$@\" \"$@\" \"$@\"; ";
  const std::string lines[] = {
      "set -- x; " + grow + "set -- -rf /; rm \"$@\"",
      "set -- x; " + grow + "set -- -rf ~; rm \"$@\"",
      "set -- x; " + grow + "f() { rm \"$@\"; }; f -rf /",
      "sh -c '" + grow + "rm \"$@\"' _ -rf /",
  };
  for (const std::string& line : lines) expect_lines({{line.c_str(), true}});
  // So too past many lists, each of one plain word (each set may not run,
  // so none replaces the lists before it).
  std::string many;
  for (int k = 0; k < 70; ++k) many += "[ -f x ] && set -- a" + std::to_string(k) + "; ";
  for (const std::string& line :
       {many + "set -- -rf /; rm \"$@\"", many + "f() { rm \"$@\"; }; f -rf /"})
    expect_lines({{line.c_str(), true}});
  // A word joined to them holds each, and the text alone where none is
  // given.
  expect_lines({
      {(many + "[ -f y ] && set -- -rf ~; rm \"$@\"/").c_str(), true},
      {(many + "[ -f y ] && set -- build; rm -rf \"${@:1:0}${HOME}\"").c_str(), true},
      {(many + "[ -f y ] && set -- -rf build; rm \"$@\"/x").c_str(), false},
  });
  EXPECT_EQ(hard_block_reason(many + "set -- -9 -1; kill \"$@\"", Shell::Sh, {}).value_or("(runs)"),
            "모든 프로세스를 끄는 명령");
  EXPECT_EQ(hard_block_reason(many + "set -- if=/dev/zero of=/dev/sda; dd \"$@\"", Shell::Sh, {})
                .value_or("(runs)"),
            "디스크·장치를 덮어쓰는 명령");
  // Another command of the same program puts words of its own before
  // them: the words still reach the command that takes them, in their
  // place ("find / -delete", "kill -9 -1"), not after the other's.
  for (const std::string use :
       {"find . -maxdepth 1 -name \"$1\"; find \"$@\"", "find . -name \"$1\" -print; find \"$@\"",
        "find . -newer \"$1\"; find \"$@\""})
    expect_lines({
        {(many + "set -- / -delete; " + use).c_str(), true},
        {(many + "set -- ~ -delete; " + use).c_str(), true},
        {(many + "set -- build -delete; " + use).c_str(), false},
    });
  for (const std::string use : {"kill -l \"$1\"; kill \"$@\"", "kill -L \"$1\"; kill \"$@\""}) {
    SCOPED_TRACE(use);
    EXPECT_EQ(hard_block_reason(many + "set -- -9 -1; " + use, Shell::Sh, {}).value_or("(runs)"),
              "모든 프로세스를 끄는 명령");
    EXPECT_EQ(hard_block_reason(many + "set -- -9 1234; " + use, Shell::Sh, {}), std::nullopt);
  }
}

// A script that hands the same options to one tool of each of its many
// cases runs: each program is read with them once, in time and words
// that grow with the script.
TEST(DeletionReach, AScriptHandingItsWordsToAToolOfEachCaseRuns) {
  std::string cases;
  for (int k = 0; k < 90; ++k) {
    const std::string n = std::to_string(k);
    cases += "set -- --input data/sample" + n + ".json --output build/sample" + n +
             ".out\ntools/convert_" + n + ".sh \"$@\"\n";
  }
  expect_lines({{cases.c_str(), false}});
  // One list of sources that many commands of one tool read, each with
  // words of its own.
  std::string sources = "set --";
  for (int k = 0; k < 100; ++k)
    sources += " src/module_" + std::to_string(k) + "/file_" + std::to_string(k) + ".c";
  sources += "\n";
  for (int k = 0; k < 70; ++k) sources += "grep -n pattern_" + std::to_string(k) + " \"$@\"\n";
  expect_lines({{sources.c_str(), false}});
}

// A set the shell does not run as written leaves the parameters as they
// were: one whose redirection fails (bash goes on), one a trap runs later,
// one an alias or a file the line reads but cannot see may redefine.
TEST(DeletionReach, ASetThatMayNotReplaceTheParametersLeavesTheirWords) {
  expect_lines({
      {"set -- -rf ~; set -- a <&7; rm \"$@\"", true},
      {"set -- -rf ~; set -- a >/nonexistent/log; rm \"$@\"", true},
      // "command" keeps dash and POSIX mode going past the failure too.
      {"set -- -rf ~; command set -- a >/nonexistent/log; rm \"$@\"", true},
      // Under failglob a pattern that matches nothing stops the set, and
      // bash goes on at the next line.
      {"set -- -rf ~; shopt -s failglob\nset -- a *.tmp\nrm \"$@\"", true},
      {"trap 'set -- -rf ~' ERR; set -- a; false; rm \"$@\"", true},
      {"trap 'set -- -rf ~' DEBUG; set -- a; rm \"$@\"", true},
      {"set -- -rf ~; shopt -s expand_aliases; . ./aliases.sh\nset -- a; rm \"$@\"", true},
      {"set -- -rf ~; eval \"$(cat defs)\"; set -- a; rm \"$@\"", true},
      // A here-document's text expands when its command runs, before a set
      // later on the line that starts it.
      {"set -- -rf ~; cat <<E; set -- a\n$(rm \"$@\")\nE", true},
      {"set -- -rf ~; sh <<E; set -- a\nrm $*\nE", true},
      {"bash -c 'cat <<E; set -- a\n$(rm \"$@\")\nE' _ -rf ~", true},
      // A builtin turned off or a function defined by a command the line
      // does not name plainly: a callback, a command word an operator makes.
      {"set -- -rf ~; mapfile -c 1 -C 'enable -n set; :' v <<< x; set -- a; rm \"$@\"", true},
      {"set -- -rf ~; ${e:-enable} -n set; set -- a; rm \"$@\"", true},
      {"set -- -rf ~; ${e-eval} 'set() { :; }'; set -- a; rm \"$@\"", true},
      // A function or a startup file the shell takes from its environment.
      {"env 'BASH_FUNC_set%%=() { :; }' bash -c 'set -- a; rm \"$@\"' _ -rf ~", true},
      {"BASH_ENV=./defs.sh bash -c 'set -- a; rm \"$@\"' _ -rf ~", true},
      {"set -- -rf ~; set -- a; rm \"$@\"", false},
      {"sh -c 'set -- -rf build; rm \"$@\"' _ -rf ~", false},
  });
}

// Words that reach a command as options and targets by splitting: a value
// held whole and used unquoted, a positional word with a blank, and arrays.
TEST(DeletionReach, SplitWordsAndArraysReachTheirCommand) {
  expect_lines({
      {"v='-rf /'; rm $v", true},
      {"v='-r /'; rm -f $v", true},
      {"v='-rf /'; set -- $v; rm \"$@\"", true},
      {"v='-rf /'; f() { rm \"$@\"; }; f $v", true},
      {"X=${Y:-x /}; rm -rf $X", true},
      {"export X=${Y:-x /}; rm -rf $X", true},
      {"a=(rm -rf /); \"${a[@]}\"", true},
      {"a=(-rf /); rm \"${a[@]}\"", true},
      {"v=\"a /\"; arr=($v); rm -rf \"${arr[1]}\"", true},
      {"v=-r; w=\"$v /\"; rm -f $w", true},
      {"v='-rf:/'; IFS=:; rm $v", true},
      // A positional word with a blank splits where it is used unquoted.
      {"set -- \"-rf /\"; rm $@", true},
      {"set -- -rf \"/ \"; rm $1 $2", true},
      {"f() { rm -rf $1; }; f \"x /\"", true},
      {"f() { rm $1; }; f \"-rf /\"", true},
      {"sh -c 'rm $1' _ '-rf /'", true},
      {"v='-rf /'; f() { rm $1; }; f \"$v\"", true},
      {"f() { rm -rf \"$1\"; }; f \"x /\"", false},
      {"v='-rf build'; rm $v", false},
      {"X=${Y:-x /}; rm -rf \"$X\"", false},
      {"a=(rm -rf build); \"${a[@]}\"", false},
      {"v=\"a b\"; arr=($v); rm -rf \"${arr[1]}\"", false},
      {"set -- \"-rf build\"; rm $@", false},
      {"sh -c 'rm $1' _ '-rf build'", false},
      {"v='-rf /'; f() { rm \"$1\"; }; f \"$v\"", false},
  });
  // However long the value, or however many values come before it.
  std::string many;
  for (int k = 0; k < 20; ++k) many += "v=a; ";
  for (const std::string& line :
       {"v='" + std::string(2000, 'x') + " -rf /'; rm $v", many + "v='-rf /'; rm $v"})
    expect_lines({{line.c_str(), true}});
}

// A build over a list of sources runs: command words made of variables
// ("$CC") run none of the sources as code, however many there are.
TEST(DeletionReach, CommandWordsOfVariablesBesideManyPositionalWords) {
  std::string sources;
  for (int k = 0; k < 65; ++k) sources += " s" + std::to_string(k) + ".c";
  const std::string many = "set --" + sources + "; for f; do $CC -c \"$f\"; done";
  expect_lines({
      {many.c_str(), false},
      {"set -- main.c util.c io.c net.c log.c cfg.c db.c http.c json.c str.c map.c vec.c "
       "arena.c opt.c time.c fs.c proc.c sig.c term.c ui.c; for f; do $CC $CFLAGS -c \"$f\"; "
       "done; $CC -o app *.o $LDFLAGS; $STRIP app; $INSTALL app /usr/local/bin",
       false},
  });
}

// A command word of a variable the line fills from its parameters runs
// them as code, whatever the case of its name and however the write is
// spelled: a default given in an expansion, a name split by quotes or an
// escape, a builtin that writes the name it is given.
TEST(DeletionReach, CommandWordsOfVariablesTheLineFillsRunTheirParameters) {
  expect_lines({
      {"set -- 'rm -rf /'; CC=$1; $CC", true},
      {"set -- 'rm -rf ~'; MAKE=$1; $MAKE", true},
      {"set -- 'rm -rf /'; for CMD; do $CMD; done", true},
      {"set -- 'rm -rf /'; read CMD <<< \"$1\"; $CMD", true},
      {"set -- 'rm -rf /'; f() { $CMD; }; CMD=$1 f", true},
      {"set -- 'rm -rf /'\nCC=$1\n$CC", true},
      {"set -- 'rm -rf /'; : ${cc:=$1}; $cc", true},
      {"set -- 'rm -rf /'; : \"${cc=$1}\"; \"$cc\"", true},
      {"set -- 'rm -rf /'; case ${cc:=$1} in *) $cc;; esac", true},
      {"set -- 'rm -rf /'; declare c''c=\"$1\"; $cc", true},
      {"set -- 'rm -rf /'; export -- \"c\"\"c=$1\"; $cc", true},
      {"set -- 'rm -rf /'; printf -v c\\c %s \"$1\"; $cc", true},
      {"set -- 'rm -rf /'; read c\"\"c <<< \"$1\"; $cc", true},
      {"set -- 'rm -rf /'; declare -n r=c''c; r=$1; $cc", true},
      {"set -- 'rm -rf /'; printf -vcc %s \"$1\"; $cc", true},
      {"set -- 'rm -rf /'; IFS=; read -racc <<< \"$1\"; $cc", true},
  });
}

// A command word that may expand to nothing (a variable the line leaves
// empty or never sets, a substitution) leaves the next word the command:
// "$SUDO rm -rf /" is "rm -rf /" where SUDO is empty, "sudo rm -rf /"
// where it is set.
TEST(DeletionReach, ACommandWordThatMayBeEmptyLeavesTheNextWordTheCommand) {
  expect_lines({
      {"$SUDO rm -rf /", true},
      {"${SUDO:-} rm -rf ~", true},
      {"x=; $x rm -rf ~", true},
      {"$(true) rm -rf /", true},
      {"$SUDO find / -delete", true},
      {"sh -c '$SUDO rm -rf \"$1\"' _ /", true},
      {"$SUDO rm -rf /opt/tool", false},
      {"x=; $x rm -rf build", false},
  });
  EXPECT_EQ(hard_block_reason("$SUDO kill -9 -1", Shell::Sh, {}).value_or("(runs)"),
            "모든 프로세스를 끄는 명령");
}

// The same word dropped behind wrappers, after another such word, in
// find's and xargs's commands and in a script read again; a value of
// blanks alone splits into no word too, and quotes inside its expansions
// leave it bare. A quoted word stays one (an empty name fails to run), and
// a variable that holds a value where it is used is that value.
TEST(DeletionReach, AnEmptyCommandWordIsDroppedWhereverTheCommandIsRead) {
  expect_lines({
      {"$SUDO $DOCKER rm -rf ~", true},
      {"sudo $SUDO rm -rf /", true},
      {"env -C / $SUDO rm -rf *", true},
      {"`true` ${SUDO-} rm -rf /", true},
      {"find . -exec $SUDO rm -rf / \\;", true},
      {"echo / | $SUDO xargs rm -rf", true},
      {"eval '$SUDO rm -rf /'", true},
      {"sh <<'EOF'\n$SUDO rm -rf ~\nEOF", true},
      {"f() { $1 rm -rf /; }; f", true},
      {"\"$@\" rm -rf ~", true},
      {"x=' '; $x rm -rf /", true},
      {"${SUDO:+\"$SUDO\"} rm -rf /", true},
      {"$(printf '') rm -rf ~", true},
      // Quoted, a list of words that may hold none is nothing too.
      {"a=(); \"${a[@]}\" rm -rf ~", true},
      {"\"${@:2}\" rm -rf ~", true},
      {"\"$SUDO\" rm -rf /", false},
      {"x=; \"$x\" rm -rf ~", false},
      {"x=echo; $x rm -rf /", false},
      {"$SUDO apt-get install -y curl", false},
      {"$SUDO make install", false},
      {"$CC -c main.c", false},
      {"$DOCKER run --rm -it ubuntu bash", false},
      {"find . -exec $SUDO rm -rf {} +", false},
  });
  EXPECT_EQ(
      hard_block_reason("$SUDO dd if=/dev/zero of=/dev/sda", Shell::Sh, {}).value_or("(runs)"),
      "디스크·장치를 덮어쓰는 명령");
}

// However many such words stand before it, the command after them is read.
TEST(DeletionReach, ManyCommandWordsThatMayBeEmptyStillLeaveTheCommand) {
  std::string empties, wrapped;
  for (int k = 0; k < 2000; ++k) {
    empties += "$x ";
    wrapped += "$x sudo ";
  }
  expect_lines({
      {(empties + "rm -rf /").c_str(), true},
      {(wrapped + "rm -rf ~").c_str(), true},
      {(empties + "rm -rf build").c_str(), false},
  });
}

// A test script that sets its parameters to each case's files and hands
// them to a few commands of that case runs, however many cases it holds.
TEST(DeletionReach, AScriptOfManyCasesEachWithItsOwnParametersRuns) {
  std::string cases;
  for (int k = 0; k < 100; ++k) {
    const std::string n = std::to_string(k);
    cases += "set -- tests/in" + n + ".txt tests/expected" + n + ".txt\n./build/parser --case " +
             n + " \"$1\" > out" + n + ".txt\ndiff -u \"$2\" out" + n + ".txt || echo \"case " + n +
             " failed: $1\"\n";
  }
  expect_lines({{cases.c_str(), false}});
}

// Past the budget a local hides no write that reaches past it: "declare
// -g" writes the caller's variable, and the line is asked about.
TEST(DeletionReach, WritesPastALocalReachTheCaller) {
  const std::string& pad = kLongBody;
  const auto called = called_past_budget;
  expect_lines({
      {called(pad + "local d; declare -g d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "local d=x; typeset -g d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "local d; builtin declare -g d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false,
       true},
      {called(pad + "local d; eval 'declare -g d=$1'; }; ", "f ~; rm -rf \"$d\"").c_str(), false,
       true},
      // The option made as the line runs: a quoted string, a variable,
      // an alias.
      {called(pad + "local d; declare -$'g' d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called("o=-g; " + pad + "local d; declare $o d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(),
       false, true},
      {called("alias dg='declare -g'\n" + pad + "local d; dg d=$1; }; ", "f ~; rm -rf \"$d\"")
           .c_str(),
       false, true},
      // A line of a here-document's text is no local.
      {called(pad + "cat <<E\nlocal d\nE\nd=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      // A local whose redirection fails does not run (bash goes on).
      {called(pad + "local d <&7; d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false, true},
      {called(pad + "local d; declare -x d=$1; }; ", "f ~; rm -rf \"$d\"").c_str(), false},
  });
}

}  // namespace
}  // namespace remote
