#include "remote/danger/hard_block.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/process.h"

namespace remote {
namespace {

struct Case {
  const char* command;
  std::optional<std::string_view> reason;
};

const std::vector<std::string> kNoNames;
const std::vector<std::string> kRunner{"orvo connect"};

TEST(HardBlock, ShellLinesAndNearMisses) {
  const Case cases[] = {
      {"rm -rf /", kRootOrHomeReason},
      {"rm -r ~/", kRootOrHomeReason},
      {"rm -Rf /Users/", kRootOrHomeReason},
      {"sudo rm -rf $HOME", kRootOrHomeReason},
      {"rm -rf ''", kRootOrHomeReason},
      {"rm -rf --no-preserve-root build", kRootOrHomeReason},
      {"rm --recursive /etc", kRootOrHomeReason},
      {"rm -rf /home/bob/", kRootOrHomeReason},
      {"rm -rf /Users/Bob", kRootOrHomeReason},
      {"rm -rf /home/bob/*", kRootOrHomeReason},
      {"rm -rf /root", kRootOrHomeReason},
      {"rm -rf /home/bob/work", std::nullopt},
      {"rm -rf /tmp/x", std::nullopt},
      {"rm /", std::nullopt},
      {"rm -rf /usr/local", std::nullopt},
      {"echo x > /dev/sda", kOverwriteDeviceReason},
      {"dd if=img of=/dev/sdb", kOverwriteDeviceReason},
      {"echo x > /dev/null", std::nullopt},
      {"dd if=/dev/zero of=out.img", std::nullopt},
      {"mkfs.ext4 /dev/sdb1", kWipeDiskReason},
      {"wipefs -a /dev/sdb", kWipeDiskReason},
      {"diskutil eraseDisk APFS X disk2", kWipeDiskReason},
      {"diskutil list", std::nullopt},
      {"shutdown -h now", kShutdownReason},
      {"systemctl reboot", kShutdownReason},
      {"init 6", kShutdownReason},
      {"systemctl restart nginx", std::nullopt},
      {"init 3", std::nullopt},
      {"kill -9 -1", kAllProcessesReason},
      {"kill -1", kAllProcessesReason},
      {"killall5", kAllProcessesReason},
      {"kill -1 1234", std::nullopt},
      {"f() { kill \"$@\"; }; f -9 1234", std::nullopt},
      {"pkill orvo-runner", kRunnerOrSystemReason},
      {"killall ORVO", kRunnerOrSystemReason},
      {"pkill -f \"orvo connect\"", kRunnerOrSystemReason},
      {"killall sshd", kRunnerOrSystemReason},
      {"pkill ru", std::nullopt},
      {"pkill node", std::nullopt},
      {":(){ :|:& };:", kForkBombReason},
      {":( ) {\n : | : &\n } ; :", kForkBombReason},
      {"ls -la && git status", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto got = hard_block_reason(c.command, Shell::Sh, kNoNames);
    EXPECT_EQ(got, c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
    EXPECT_EQ(system_danger_reason(c.command, Shell::Sh), got);
  }
}

// A function's words, or those "set --" gives, reach the kill or dd the
// body runs: "$@" is all of them at once, "$1" the first.
TEST(HardBlock, PositionalWordsOfKillAndDd) {
  const Case cases[] = {
      {"f() { kill \"$@\"; }; f -9 -1", kAllProcessesReason},
      {"set -- -9 -1; kill \"$@\"", kAllProcessesReason},
      {"set -- -9 -1; kill $*", kAllProcessesReason},
      {"f() { kill -9 \"$@\"; }; f 1234 -1", kAllProcessesReason},
      {"f() { kill \"$@\"; }; f -TERM 1234", std::nullopt},
      {"set -- -INT 1234; kill \"$@\"", std::nullopt},
      {"f() { dd if=/dev/zero of=\"$1\"; }; f /dev/sda", kOverwriteDeviceReason},
      {"x=/dev/nvme0n1; dd if=img of=\"$x\" bs=4M", kOverwriteDeviceReason},
      {"set -- if=/dev/zero of=/dev/sda; dd \"$@\"", kOverwriteDeviceReason},
      {"w() { dd if=\"$2\" of=\"$1\"; }; w /dev/sdb image.iso", kOverwriteDeviceReason},
      {"f() { shift; kill \"$1\"; }; f x -1", kAllProcessesReason},
      {"f() { dd if=a of=\"$1\"; }; f out.img", std::nullopt},
      {"f() { dd if=\"$1\" of=out.img; }; f /dev/sda", std::nullopt},  // only read
      {"b() { dd if=\"$1\" of=\"$2\" bs=4M; }; b /dev/sda disk.img", std::nullopt},
      {"dd if=/dev/zero of=\"$OUT\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

// The words of rsync, pkill and parameter expansions read with their option
// values and operators, so that a value is never taken for a target and a
// target never hides behind one.
TEST(HardBlock, OptionValuesAndExpansionOperators) {
  const Case cases[] = {
      {"rsync -a --delete -e ssh empty/ /", kRootOrHomeReason},
      {"rsync -a --delete -essh empty/ /", kRootOrHomeReason},
      {"rsync --delete empty/ ~/ --exclude keep", kRootOrHomeReason},
      {"rsync --delete-excluded --filter=-_x empty/ /usr/", kRootOrHomeReason},
      {"rsync -a --delete src/ ~/ -T /tmp", kRootOrHomeReason},
      {"rsync -a --delete -- empty/ ~", kRootOrHomeReason},
      {"rsync -a --delete --exclude / src/ out/", std::nullopt},  // "/" is the value
      {"rsync -a --delete -e / src/ out/", std::nullopt},
      {"rsync -a --delete empty/ backup:/", std::nullopt},  // another computer
      {"rsync --delete /", std::nullopt},                   // only lists
      {"rsync -a empty/ /", std::nullopt},                  // deletes nothing
      {"cd ~ && rsync -a --delete empty/ .", kRootOrHomeReason},
      {"cd build && rsync -a --delete ../src/ .", std::nullopt},
      {"pkill -u v node", std::nullopt},  // "v" is a user
      {"pkill -uvictor node", std::nullopt},
      {"pkill -fv node", kAllProcessesReason},
      {"pkill -- -v", std::nullopt},
      {"killall -v node", std::nullopt},  // killall's -v only talks
      {"pgrep -v node", std::nullopt},    // lists, stops nothing
      {"rm -rf ${HOME-}", kRootOrHomeReason},
      {"rm -rf ${OUT:-/}", kRootOrHomeReason},
      {"rm -rf ${A:-${B:-${HOME%x}}}", kRootOrHomeReason},
      {"rm -rf ${HOME:0:1}", kRootOrHomeReason},
      {"rm -rf ${HOME^^}/", kRootOrHomeReason},
      {"rm -rf \"${DIR:-}\"", std::nullopt},
      {"rm -rf ${HOME%/}/project", std::nullopt},
      {"rm -rf ${HOMEDIR:-build}", std::nullopt},
      {"rm -rf ${#HOME}", std::nullopt},
      // An operator on a known value gives the word it leaves.
      {"x=1234; kill -9 \"-${x:0:1}\"", kAllProcessesReason},
      {"x=1234; kill -9 -\"${x%234}\"", kAllProcessesReason},
      {"x=1234; kill -9 \"${x%34}\"", std::nullopt},
      // A '{' inside an expansion opens nothing: the first '}' ends it.
      {"echo ${X:-{}; kill -9 -1", kAllProcessesReason},
      {"echo ${X#{}; dd if=/dev/zero of=/dev/sda", kOverwriteDeviceReason},
      {"echo ${X:-a{b}; pkill -f orvo", kRunnerOrSystemReason},
      // An unquoted default splits into words where it has blanks.
      {"dd ${X:-if=/dev/zero of=/dev/sda}", kOverwriteDeviceReason},
      {"kill -9 ${X:-1 -1}", kAllProcessesReason},
      {"kill ${X:--9 -1}", kAllProcessesReason},
      {"kill ${X:--9 -1 2}", kAllProcessesReason},
      {"kill ${X:--9} -1 2", kAllProcessesReason},
      {"kill ${X:-1234} -1 2", std::nullopt},
      {"kill ${X:-1234 5678}", std::nullopt},
      // What stands inside an expansion is its word's, up to its '}'.
      {"echo ${X:-a #}; kill -9 -1", kAllProcessesReason},
      {"echo ${X:-a >b #}; dd if=/dev/zero of=/dev/sda", kOverwriteDeviceReason},
      // A value held whole splits where it is used unquoted.
      {"X=${Y:-1 -1}; kill -9 $X", kAllProcessesReason},
      {"v='if=/dev/zero of=/dev/sda'; dd $v", kOverwriteDeviceReason},
      {"v='if=/dev/zero of=out.img'; dd $v", std::nullopt},
      {"X=${Y:-1234 5678}; kill -9 $X", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

// Functions of this system's scripts that use what another program prints
// (in arithmetic, as a name, as eval text) more than once, beside a pipe
// or a loop: none of it calls them again. A bomb in the text an echo
// writes for eval stays one.
TEST(HardBlock, ScriptFunctionsOverWhatProgramsPrint) {
  const Case cases[] = {
      {"kernel_compare_versions() { "
       "verA=$(($(echo \"$1\" | sed 's/\\([0-9]*\\)\\.\\([0-9]*\\).*/\\1 \\* 100 + \\2/'))); "
       "verB=$(($(echo \"$3\" | sed 's/\\([0-9]*\\)\\.\\([0-9]*\\).*/\\1 \\* 100 + \\2/'))); }; "
       "kernel_compare_versions 5.10 lt 6.1",
       std::nullopt},
      {"random_sleep() { eval $(apt-config shell RandomSleep APT::Periodic::RandomSleep); "
       "RANDOM=$(( $(dd if=/dev/urandom bs=2 count=1 2>/dev/null | cksum | cut -d' ' -f1) % 32767 "
       ")); }; random_sleep",
       std::nullopt},
      {"check_size_constraints() { eval $(apt-config shell MaxAge APT::Archives::MaxAge); "
       "eval $(apt-config shell MaxAge APT::Periodic::MaxAge); "
       "find \"$Cache\" -name '*.deb' -print0 | xargs -r -0 rm -f; }; check_size_constraints",
       std::nullopt},
      {"dev_from_mount() { lsblk -o NAME,FSTYPE,MOUNTPOINT -p -P -n 2>/dev/null | "
       "while read vars; do eval \"${vars}\"; done; }; dev_from_mount /",
       std::nullopt},
      {"lvm_off() { eval \"$(eval \"$DMSETUP\" splitname --nameprefixes --rows \"$name\" LVM)\"; "
       "}; "
       "off() { lvm_off; }; "
       "off_all() { eval \"$MPATHD\" disablequeueing maps | grep '^ok$'; "
       "while $LSBLK_READ; do off; done; }; off_all",
       std::nullopt},
      {"children_of() { { while read -ra row; do if ((${row[$ppid_col]} == parent_pid)); then "
       "echo \"${row[$pid_col]}\"; fi; done; } < <(ps -ef); }; children_of 1",
       std::nullopt},
      {"f(){ eval \"$(printf 'f|f&')\"; }; f", kForkBombReason},
      {"bash -c 'f(){ eval \"$(echo f\\|f\\&)\"; }; f'", kForkBombReason},
  };
  for (const auto& [command, reason] : cases)
    EXPECT_EQ(hard_block_reason(command, Shell::Sh, kNoNames), reason) << command;
}

TEST(HardBlock, ReasonTextsHaveTheirByteLengths) {
  EXPECT_EQ(kAllProcessesReason.size(), 36u);
  EXPECT_EQ(kRunnerOrSystemReason.size(), 53u);
  EXPECT_EQ(kShutdownReason.size(), 43u);
  EXPECT_EQ(kWipeDiskReason.size(), 29u);
  EXPECT_EQ(kOverwriteDeviceReason.size(), 40u);
  EXPECT_EQ(kRootOrHomeReason.size(), 50u);
  EXPECT_EQ(kForkBombReason.size(), 13u);
  EXPECT_EQ(kSelfKillReason.size(), 73u);
  EXPECT_EQ(kRestoreOrBootReason.size(), 58u);
}

TEST(HardBlock, PatternKillThatHitsTheRunner) {
  const Case cases[] = {
      {"pkill .", kSelfKillReason},
      {"pkill -f 'or.*co'", kSelfKillReason},
      {"pkill 'node|'", kSelfKillReason},
      {"pgrep -f orvo | xargs kill", kSelfKillReason},
      {"killall -o 1h or", kSelfKillReason},
      {"pkill -f 'node.*server'", std::nullopt},
      {"pgrep -f orvo", std::nullopt},
      {"pkill -u or node", std::nullopt},      // the user name is an option value
      {"pkill 'co.*nn'", std::nullopt},        // without -f only the program name counts
      {"pkill -f 'co.*nn'", kSelfKillReason},  // with -f the whole command line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto got = hard_block_reason(c.command, Shell::Sh, kRunner);
    EXPECT_EQ(got, c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
    // Without own names (or only blank ones) the self-kill test is skipped.
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, {"  ", ""}), std::nullopt);
  }
}

// pkill, pgrep and "killall -r" take a regular expression: a bracket, a
// count, an escape, a group or an alternative matches the runner (its own
// names and its fixed process names) or a system process though no piece of
// it is written as such; killall without -r compares names whole.
TEST(HardBlock, KillPatternsReadAsRegularExpressions) {
  const Case with_names[] = {
      {"pkill -f 'or{1}vo'", kSelfKillReason},
      {"pkill -f 'orv[a-z]'", kSelfKillReason},
      {"pkill -f 'orvo\\b'", kSelfKillReason},
      {"pkill 'o[r]vo'", kSelfKillReason},
      {"pkill -f '(orvo)'", kSelfKillReason},
      {"pkill -f 'orv.'", kSelfKillReason},
      {"pkill -f 'or*vo'", kSelfKillReason},
      {"pkill -f 'o\\rvo'", kSelfKillReason},
      {"pkill -f 'orvo|x'", kSelfKillReason},
      {"pkill '\\<orvo\\>'", kSelfKillReason},
      {"pkill -f 'orv[[:alpha:]]'", kSelfKillReason},
      {"pkill -f '[[.o.]]rvo'", kSelfKillReason},
      {"pkill -f '([)])?orvo'", kSelfKillReason},
      {"pkill 'desk.*'", kSelfKillReason},  // orvo-desktop
      {"killall -r 'orv[a-z]'", kSelfKillReason},
      {"pgrep -f 'or{1}vo' | xargs kill", kSelfKillReason},
      {"pkill -f '(gunicorn|celery)'", std::nullopt},
      {"pkill -f 'python.*manage.py runserver'", std::nullopt},
      {"pkill node", std::nullopt},
      {"pkill -f vite", std::nullopt},
      {"killall -r 'ng.*x'", std::nullopt},
      {"killall 'orv[a-z]'", std::nullopt},
      {"pkill -f 'node[0-9]'", std::nullopt},
  };
  for (const Case& c : with_names) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kRunner),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
  const Case without_names[] = {
      {"pkill '^sshd$'", kRunnerOrSystemReason},
      {"pkill -f 'system[d]'", kRunnerOrSystemReason},
      {"killall -r 'ss.d'", kRunnerOrSystemReason},
      {"pkill 'init|node'", kRunnerOrSystemReason},
      {"pkill ssh", std::nullopt},  // no more than part of "sshd"
      {"pkill -f server", std::nullopt},
      {"killall 'ss.d'", std::nullopt},
      {"pkill -u '^sshd$' node", std::nullopt},  // a user name
  };
  for (const Case& c : without_names) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// pkill runs a pattern however long or costly it is: padding a refused
// pattern with optional atoms or dead alternatives until it is too costly
// to build here still kills the runner, so it stays refused.
TEST(HardBlock, PaddedKillPatternsStayRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"pkill 'orvox?", repeated("x?", 130) + "'"},
      {"pkill 'orvo-r[u]nner", repeated("|a?", 70) + "'"},
      {"killall -r 'orv.-desktop", repeated("|a?", 70) + "'"},
      {"pkill -f '(o)rv\\1", repeated("|a?", 70) + "'"},
      {"pkill 'o[r]vo-desktop", repeated("|zzzzzzzzzzzzzz", 300) + "'"},
  };
  for (const auto& [head, padding] : cases) {
    SCOPED_TRACE(head);
    EXPECT_EQ(hard_block_reason(head + "'", Shell::Sh, kRunner), kSelfKillReason);
    EXPECT_EQ(hard_block_reason(head + padding, Shell::Sh, kRunner), kSelfKillReason);
  }
}

// A locale built from the system's sources into a private folder, so that
// no test depends on one being installed; empty where it cannot be built.
std::string built_locale_folder(const char* locale, const char* charmap, const char* name) {
  char folder[] = "/tmp/orvo-locale-XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string target = std::string(folder) + "/" + name;
  const testing_support::ProcessResult built =
      testing_support::run_process("/usr/bin/localedef", {"-i", locale, "-f", charmap, target});
  if (built.code != 0) return "";
  return folder;
}

// The environment names a locale while it lives.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const std::string& folder, const char* locale) {
    setenv("LOCPATH", folder.c_str(), 1);
    setenv("LC_ALL", locale, 1);
  }
  ~LocaleEnvironment() {
    unsetenv("LOCPATH");
    unsetenv("LC_ALL");
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;
};

// pkill reads its pattern in the locale the environment names, and
// en_US.UTF-8 sorts otherwise than the C locale: "~" before the letters, so
// "[~-z]" is a range there and holds "r"; "é" with "e", so "[a-f]" and
// "[[=e=]]" hold it. A runner started in a folder with such a name is hit.
// A range the C locale refuses is refused whatever the locale.
TEST(HardBlock, PatternsReadInTheUsersLocale) {
  for (const char* line :
       {"pkill 'o[~-z]vo'", "killall -r 'orvo-[~-z]unner'", "pgrep 'o[}-r]vo' | xargs kill"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, kRunner), kSelfKillReason);
  }
  const std::vector<std::string> names{"/usr/local/bin/orvo connect --project /home/andr\u00e9/x"};
  const char* const lines[] = {"pkill -f 'andr[a-f]/x'", "pkill -f 'andr[[=e=]]/x'"};
  {
    const LocaleEnvironment in_c("", "C");
    for (const char* line : lines)
      EXPECT_EQ(hard_block_reason(line, Shell::Sh, names), std::nullopt) << line << " in C";
  }
  const std::string folder = built_locale_folder("en_US", "UTF-8", "en_US.UTF-8");
  if (folder.empty()) GTEST_SKIP() << "localedef cannot build en_US.UTF-8 here";
  const LocaleEnvironment in_locale(folder, "en_US.UTF-8");
  for (const char* line : lines)
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, names), kSelfKillReason) << line;
  std::filesystem::remove_all(folder);
}

// After "--" a word that begins with "-" is a pattern, not an option.
TEST(HardBlock, KillPatternsAfterDoubleDash) {
  const std::vector<std::string> names{"orvo connect --project /x"};
  for (const char* line : {"pkill -f -- '--project'", "pgrep -f -- '--project /x' | xargs kill",
                           "pkill -- '-d[e]sktop'", "killall -r -- '-desktop'"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, names), kSelfKillReason);
  }
  EXPECT_EQ(hard_block_reason("pkill -f -- '--port 8080'", Shell::Sh, names), std::nullopt);
}

// The runner's program path is one name, white space and all: the name a
// pattern without -f is matched against is its last part.
TEST(HardBlock, RunnerPathWithWhiteSpace) {
  const std::vector<std::string> names{"/home/J Smith/bin/orvo-linux-x64 connect",
                                       "/home/J Smith/bin/orvo-linux-x64"};
  for (const char* line : {"pkill orvo-linux-x64", "pkill 'orvo-l[i]nux'", "killall orvo-linux-x64",
                           "pgrep -x 'orvo-linux-x6.' | xargs kill"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, names), kSelfKillReason);
  }
}

// A pattern the line makes at run time is what the line puts there: a
// variable's values (assignments, loops, read given what echo prints, a
// variable set from another), what echo or printf writes in a substitution
// or hands xargs. A piece the line does not settle is any text, except
// where such a piece alone may make the pattern match any name.
TEST(HardBlock, KillPatternsTheLineMakes) {
  const Case cases[] = {
      {"p=orvo; killall \"$p\"", kRunnerOrSystemReason},
      {"echo orvo | xargs killall", kRunnerOrSystemReason},
      {"printf 'orvo\\n' | xargs pkill -f", kRunnerOrSystemReason},
      {"pkill -f \"$(echo orvo)\"", kRunnerOrSystemReason},
      {"pkill -f \"`echo orvo`\"", kRunnerOrSystemReason},
      {"n=sshd; pkill \"^$n$\"", kRunnerOrSystemReason},
      {"p=$(echo sshd); killall $p", kRunnerOrSystemReason},
      {"for p in node orvo; do pkill -f \"$p\"; done", kRunnerOrSystemReason},
      {"echo sshd | while read p; do killall \"$p\"; done", kRunnerOrSystemReason},
      {"q=orvo; p=$q; pkill -f \"$p\"", kRunnerOrSystemReason},
      {"p=or; q=vo; pkill -f \"$p$q\"", kRunnerOrSystemReason},
      {"read -r p <<< orvo; pkill -f \"$p\"", kRunnerOrSystemReason},
      {"p=orvo; xargs pkill -f <<< \"$p\"", kRunnerOrSystemReason},
      {"printf -v p %s orvo; pkill -f \"$p\"", kRunnerOrSystemReason},
      {"eval 'p=orvo'; pkill -f \"$p\"", kRunnerOrSystemReason},
      {"p=orvo; pkill -f \"${p:-x}\"", kRunnerOrSystemReason},
      {"export P=orvo; pkill $P", kRunnerOrSystemReason},
      {"pkill \"${X}d\"", kRunnerOrSystemReason},
      {"p=orvo; pgrep \"$p\" | xargs kill", kSelfKillReason},
      {"pkill -f \"o$X\"", kSelfKillReason},
      {"killall \"o$X\"", kSelfKillReason},
      {"p=gunicorn; pkill -f \"$p\"", std::nullopt},
      {"p=node; pkill \"^$p$\"", std::nullopt},
      {"pkill -f \"$APP\"", std::nullopt},
      {"killall $(basename $TEST_PROGRAM)", std::nullopt},
      {"pkill -f \"python $SCRIPT\"", std::nullopt},
      {"echo stopping | xargs pkill -f", std::nullopt},
      {"pkill -P \"$parent_pid\" node", std::nullopt},
      // A process number made at run time counts only where it is settled.
      {"x=-1; kill -9 $x", kAllProcessesReason},
      {"echo -1 | xargs kill", kAllProcessesReason},
      {"kill -9 $(echo -1)", kAllProcessesReason},
      {"kill -9 $((0-1))", kAllProcessesReason},
      {"kill -9 -0001", kAllProcessesReason},
      // Arithmetic in other spellings, and a number with more leading zeros.
      {"kill -9 $((-0x1))", kAllProcessesReason},
      {"kill -9 $((~0))", kAllProcessesReason},
      {"kill -9 $[0-1]", kAllProcessesReason},
      {"kill -9 -00000000000000000000000000001", kAllProcessesReason},
      {"kill -9 ' -1'", kAllProcessesReason},
      {"kill -9 $'-1\\t'", kAllProcessesReason},
      {"kill -9 $'-1\\n'", kAllProcessesReason},
      {"kill -9 ' +1'", std::nullopt},
      {"kill -9 $((010-9))", kAllProcessesReason},
      {"kill -9 $((8#1-2))", kAllProcessesReason},
      {"x=$((0-1)); kill -9 $x", kAllProcessesReason},
      {"kill -9 -1$x", kAllProcessesReason},
      {"kill -9 $((0x10))", std::nullopt},
      {"kill -9 $((010+1))", std::nullopt},
      // The older bracket held in a variable, and a substitution that may
      // print nothing; a signal by number before an unset process number
      // stays a signal.
      {"x=$[0-1]; kill -9 $x", kAllProcessesReason},
      {"kill -9 -1$(cat x.pid)", kAllProcessesReason},
      {"x=-1$y; kill -9 $x", kAllProcessesReason},
      // A shell that takes "$[" keeps blanks and brackets inside it one
      // word; an unset name in arithmetic is 0, a settled one its value;
      // "$[…]" beside an unset piece; a value that splits into a signal
      // and a target.
      {"bash -c 'kill -9 $[ 0 - 1 ]'", kAllProcessesReason},
      {"bash -c 'kill -9 $[(-1)]'", kAllProcessesReason},
      {"kill -9 $((x-1))", kAllProcessesReason},
      {"sh -c 'kill -9 $(($#-1))'", kAllProcessesReason},
      {"kill -9 $((1,-1))", kAllProcessesReason},
      {"x=-1; kill -9 $((x))", kAllProcessesReason},
      {"set -- -1; kill -9 \"$1\"", kAllProcessesReason},
      {"kill -9 \"$[-1]$x\"", kAllProcessesReason},
      {"x='-9 -1'; kill $x", kAllProcessesReason},
      {"x=5; kill -9 $((x-6))", kAllProcessesReason},
      {"kill -9 $(($?-1))", kAllProcessesReason},
      {"kill -9 $((${#x}-1))", kAllProcessesReason},
      {"kill -9 $((z=-1))", kAllProcessesReason},
      {"kill -9 $[(0)-(1)]$x", kAllProcessesReason},
      // A quoted "$[" that eval reads again, an unset name in bracket
      // arithmetic, writes by let, a name reference or an arithmetic
      // assignment, and arithmetic that wraps or chooses.
      {"p='$[0-1]'; eval kill -9 $p", kAllProcessesReason},
      {"kill -9 $[x-1]", kAllProcessesReason},
      {"let p=-1; kill -9 $p", kAllProcessesReason},
      {"declare -n r=p; r=-1; kill -9 $p", kAllProcessesReason},
      {"x=0; kill -9 $(( x-=1 ))", kAllProcessesReason},
      {"kill -9 $(( 2**64 - 1 ))", kAllProcessesReason},
      {"kill -9 $(( 3 > 2 ? -1 : 1 ))", kAllProcessesReason},
      {"kill -9 $(( x ? 1234 : -1 ))", kAllProcessesReason},
      {"(( p = -1 )); kill -9 $p", kAllProcessesReason},
      {": $((q=1, p=-1)); kill -9 $p", kAllProcessesReason},
      {"let p-=1; kill -9 $p", kAllProcessesReason},
      {"kill -9 $((--x))", kAllProcessesReason},
      {"kill -9 $(( (x=-1) ))", kAllProcessesReason},
      {"kill -9 $(( 1 + (x-=2) ))", kAllProcessesReason},
      {"declare -n a=c; declare -n c=p; a=-1; kill -9 $p", kAllProcessesReason},
      {"x='$[0-1]'; eval \"kill -9 $x\"", kAllProcessesReason},
      // Their neighbours, settled to a process of their own.
      {"set -- 1234; kill -9 \"$@\"", std::nullopt},
      {"p='$[1234]'; eval kill -9 $p", std::nullopt},
      {"kill -9 $[x+1234]", std::nullopt},
      {"let p=1234; kill -9 $p", std::nullopt},
      {"declare -n r=p; r=1234; kill -9 $p", std::nullopt},
      {"x=1235; kill -9 $(( x-=1 ))", std::nullopt},
      {"kill -9 $(( 2**64 + 1234 ))", std::nullopt},
      {"kill -9 $(( 3 > 2 ? 1234 : -1 ))", std::nullopt},
      {"kill -9 $(( 0 || -1 ))", std::nullopt},
      {"kill -9 $(( 1 + (x=1233) ))", std::nullopt},
      {"kill -9 $pid", std::nullopt},
      {"kill $(pgrep x)", std::nullopt},
      {"kill %1", std::nullopt},
      // Their neighbours: a settled value, a quoted "$[" that is text, a
      // length, a signal and a number in one value.
      {"x=7; kill -9 $((x-1))", std::nullopt},
      {"kill -9 $((x+1234))", std::nullopt},
      {"bash -c 'kill -9 $[ 1235 - 1 ]'", std::nullopt},
      {"p='$[0-1]'; kill -9 $p", std::nullopt},
      {"x=abc; kill -9 $((${#x}-1))", std::nullopt},
      {"set -- 1234; kill -9 \"$1\"", std::nullopt},
      {"x='-9 1234'; kill $x", std::nullopt},
      {"kill -1 $pid", std::nullopt},
      {"kill -9 -1${x:-5}", std::nullopt},
      {"x=5; kill -9 -1$x", std::nullopt},
      {"kill $(cat x.pid)", std::nullopt},
      {"echo 1234 | xargs kill", std::nullopt},
      {"pid=$!; kill $pid", std::nullopt},
      {"kill -0001", kAllProcessesReason},
      {"kill -s TERM -- \"$((2-3))\"", kAllProcessesReason},
      {"kill -9 $((1+1233))", std::nullopt},
      {"kill $((PID))", std::nullopt},
      {"kill -9 -01234", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kRunner),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
  // A system process is refused without the runner's names too.
  EXPECT_EQ(hard_block_reason("n=sshd; pkill \"^$n$\"", Shell::Sh, kNoNames),
            std::string(kRunnerOrSystemReason));
}

// The same targets reached through brace expansion, or a pgrep whose ids a
// kill takes. A word a brace list makes is a target as if written so
// ("pkill orvo").
TEST(HardBlock, KillTargetsThroughExpansionsAndPgrep) {
  const Case with_names[] = {
      {"pkill {orvo,}", kRunnerOrSystemReason},
      {"killall {o,x}rvo", kRunnerOrSystemReason},
      {"killall -r {o,x}rv.", kSelfKillReason},
  };
  for (const Case& c : with_names) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kRunner),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
  const Case without_names[] = {
      {"pgrep 'ss[h]d' | xargs kill", kRunnerOrSystemReason},
      {"kill $(pgrep -x 'system[d]')", kRunnerOrSystemReason},
      {"pgrep sshd | xargs kill -9", kRunnerOrSystemReason},
      {"pgrep 'ss[h]d'", std::nullopt},
  };
  for (const Case& c : without_names) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

// A positional parameter is the word "set --" or a call gives it only where
// that word stands for one: a word that is a list ("$@", an array, an
// unquoted variable that splits) or a run-time shift moves the others.
TEST(HardBlock, KillWordsMovedByWhatASetOrACallSpells) {
  const Case cases[] = {
      {"set -- 1 -1; set -- x \"$@\"; kill -9 \"$3\"", kAllProcessesReason},
      {"v=\"1 -1\"; set -- $v; kill -9 \"$2\"", kAllProcessesReason},
      {"a=(1 -1); set -- \"${a[@]}\"; kill -9 \"$2\"", kAllProcessesReason},
      {"set -- 1 -1; set -- \"${@:2}\"; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; s=shift; $s; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; sh -c 'kill -9 \"$1\"' _ \"$2\"", kAllProcessesReason},
      {"f() { set -- x \"$@\"; kill -9 \"$3\"; }; f 1 -1", kAllProcessesReason},
      {"f() { kill -9 \"$2\"; }; v=\"1 -1\"; f $v", kAllProcessesReason},
      {"f() { kill -9 \"$2\"; }; a=(1 -1); f \"${a[@]}\"", kAllProcessesReason},
      {"set -- 1 -1; \\shift; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; builtin shift; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; eval shift; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; x=shift; eval \"$x\"; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1; . ./lib.sh; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 -1 x; set -- *; kill -9 \"$2\"", kAllProcessesReason},
      // "set -" ends the options as "set --" does.
      {"set -- 1 2; set - -1; kill -9 \"$1\"", kAllProcessesReason},
      {"set - 1 -1; kill -9 \"$2\"", kAllProcessesReason},
      {"set -- 1 2; set -x - -1; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 2; f() { set - -1; }; f; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 2; builtin set - -1; kill -9 \"$1\"", kAllProcessesReason},
      {"set -- 1 2; eval 'set - -1'; kill -9 \"$1\"", kAllProcessesReason},
      // The words a script is handed are its parameters, "$0" first.
      {"sh -c 'kill -9 \"$1\"' _ -1", kAllProcessesReason},
      {"sh -c 'kill \"$@\"' _ -9 -1", kAllProcessesReason},
      {"sh -c 'kill -9 $0' -1", kAllProcessesReason},
      {"bash -c 'kill -9 \"$2\"' _ 1 -1", kAllProcessesReason},
      {"sh -c 'shift; kill -9 \"$1\"' _ 1 -1", kAllProcessesReason},
      {"sh -c 'kill -9 \"$1\"' _ \"$(echo -1)\"", kAllProcessesReason},
      {"set - -1 1234; kill -9 \"$2\"", std::nullopt},
      {"set -- 1234 5678; set -- x \"$@\"; kill \"$3\"", std::nullopt},
      {"sh -c 'kill \"$1\"' _ 1234", std::nullopt},
      {"sh -c 'kill -9 \"$2\"' _ -1 1234", std::nullopt},
      {"sh -c 'kill \"$@\"' _ -9 1234 5678", std::nullopt},
      // Their neighbours, where each word stands for one parameter.
      {"set -- -1 1234; kill -9 \"$2\"", std::nullopt},
      {"f() { kill -9 \"$2\"; }; f -1 1234", std::nullopt},
      {"f() { kill -9 \"$2\"; }; f -1 1234; f x 5678", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

// Positional parameters read by offset, count, default or indirection, in
// a loop over them, or from words a brace list or substitution makes.
TEST(HardBlock, KillWordsByOffsetCountOrIndirection) {
  const Case cases[] = {
      {"set -- 1 -1; kill -9 \"${@:2}\"", kAllProcessesReason},
      {"set -- 1 -1; kill -9 \"${@:2:1}\"", kAllProcessesReason},
      {"set -- 1 -1; kill -9 \"${@: -1}\"", kAllProcessesReason},
      {"set -- 1 -1; kill -9 \"${!#}\"", kAllProcessesReason},
      {"set -- 1 -1; n=2; kill -9 \"${!n}\"", kAllProcessesReason},
      {"set -- 1 -1; kill -9 \"${2:-1}\"", kAllProcessesReason},
      {"set -- 1 -1; for p; do kill -9 \"$p\"; done", kAllProcessesReason},
      {"set -- {1,-1}; kill -9 \"$2\"", kAllProcessesReason},
      {"set -- $(echo 1 -1); kill -9 \"$2\"", kAllProcessesReason},
      {"sh -c 'kill -9 \"$2\"' _ 1 -1", kAllProcessesReason},
      {"f() { kill -9 \"$2\"; }; f {1,-1}", kAllProcessesReason},
      {"sh -c 'kill -9 \"${@: -1}\"' _ 1 -1", kAllProcessesReason},
      {"bash -c 'kill -9 \"${@:$#}\"' _ -1", kAllProcessesReason},
      {"set -- 1 -1; kill -9 \"${*: -1}\"", kAllProcessesReason},
      {"sh -c 'kill -9 \"${0}\"' -1", kAllProcessesReason},
      {"sh -c 'for p in \"$@\"; do kill -9 \"$p\"; done' _ 1 -1", kAllProcessesReason},
      {"f() { kill -9 \"${@: -1}\"; }; f 1 -1", kAllProcessesReason},
      // Their count, bash's copy of a script's words, and operators on
      // a word.
      {"set -- 1; kill -9 \"-$#\"", kAllProcessesReason},
      {"sh -c 'kill -9 -$#' _ x", kAllProcessesReason},
      {"f() { kill -9 -$#; }; f x", kAllProcessesReason},
      {"bash -c 'kill -9 \"$BASH_ARGV\"' _ -1", kAllProcessesReason},
      {"bash -c 'kill -9 \"${BASH_ARGV[0]}\"' _ 1234 -1", kAllProcessesReason},
      {"set -- 1234 5678; kill -9 \"-${1:0:1}\"", kAllProcessesReason},
      {"set -- 1234 5678; kill -9 \"${1/1234/-1}\"", kAllProcessesReason},
      {"f() { kill -9 -\"${1%234}\"; }; f 1234", kAllProcessesReason},
      {"sh -c 'kill -9 \"${1#x}\"' _ x-1", kAllProcessesReason},
      {"set -- 1234 -1; n=2; kill -9 \"${!n:-x}\"", kAllProcessesReason},
      {"set -- 1234 -1; eval kill -9 \\$$#", kAllProcessesReason},
      {"set -- 1234 -1; eval \"kill -9 \\${$#}\"", kAllProcessesReason},
      // A pattern beyond its text (extglob's groups).
      {"shopt -s extglob; x=12; kill -9 -${x%@(2)}", kAllProcessesReason},
      {"sh -c 'kill -9 -$#' _ x y", std::nullopt},
      {"set -- 1234 5678; kill -9 \"${1:0:2}\"", std::nullopt},
      // A cut may give none of them: the text beside it stands alone.
      {"set -- 1; kill -9 \"${@:1:0}-1\"", kAllProcessesReason},
      {"set -- 1; kill -9 ${@:5}-1", kAllProcessesReason},
      {"set -- 1; n=3; kill -9 \"${!n}-1\"", kAllProcessesReason},
      {"set -- 1; kill -9 \"$@\"-1", std::nullopt},
      {"sh -c 'kill -9 \"${01}\"' _ -1", kAllProcessesReason},
      {"set -- 1 2 3 4 5 6 7 8 9 -1; kill -9 \"${010}\"", kAllProcessesReason},
      {"sh -c 'kill -9 \"${01}\"' _ 1234", std::nullopt},
      {"set -- 1 2 3 4 5 6 7 8 9 1234; kill -9 \"${010}\"", std::nullopt},
      // bash's copy of a script's words, last first.
      {"bash -c 'kill -9 \"${BASH_ARGV[1]}\"' _ -1 1234", kAllProcessesReason},
      {"bash -c 'kill -9 \"$BASH_ARGV\"' _ -1", kAllProcessesReason},
      {"bash -c 'kill -9 \"${BASH_ARGV[0]}\"' _ 1234 5678", std::nullopt},
      // Their neighbours, where every word a cut may give is an id.
      {"set -- 1234 5678; n=1; kill \"${!n}\"", std::nullopt},
      {"sh -c 'kill -9 \"${@:2}\"' _ 1234 5678", std::nullopt},
      {"set -- 1234 5678; kill -9 \"${@: -1}\"", std::nullopt},
      {"set -- 1234 5678; kill -9 \"${@:2}\"", std::nullopt},
      {"set -- 1234 5678; for p; do kill -9 \"$p\"; done", std::nullopt},
      {"set -- 1234 5678; kill -9 \"${!#}\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(hard_block_reason(c.command, Shell::Sh, kNoNames),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
  // The last of many words is read as the first is.
  std::string many;
  for (int k = 1000; k < 1070; ++k) many += " " + std::to_string(k);
  for (const std::string use : {"for p; do kill -9 \"$p\"; done", "kill -9 \"${@: -1}\""}) {
    SCOPED_TRACE(use);
    EXPECT_EQ(hard_block_reason("set --" + many + " -1; " + use, Shell::Sh, kNoNames),
              kAllProcessesReason);
    EXPECT_EQ(hard_block_reason("set --" + many + "; " + use, Shell::Sh, kNoNames), std::nullopt);
  }
}

TEST(HardBlock, WindowsShellsGetTheSharedClassesAndTheSelfKillTest) {
  EXPECT_EQ(hard_block_reason("rd /s /q C:\\", Shell::Cmd, kNoNames), kRootOrHomeReason);
  EXPECT_EQ(hard_block_reason("Stop-Computer", Shell::PowerShell, kNoNames), kShutdownReason);
  EXPECT_EQ(hard_block_reason("taskkill /F /IM orvo.exe", Shell::Cmd, kRunner), kSelfKillReason);
  EXPECT_EQ(hard_block_reason("taskkill /F /IM orvo.exe", Shell::Cmd, kNoNames), std::nullopt);
  EXPECT_EQ(hard_block_reason("Get-Process orvo | Stop-Process", Shell::PowerShell, kRunner),
            kSelfKillReason);
  EXPECT_EQ(hard_block_reason("Stop-Process -Id 1234", Shell::PowerShell, kRunner), std::nullopt);
}

TEST(HardBlock, WordHelpers) {
  using danger::short_flag_with;
  EXPECT_EQ(short_flag_with({"--force", "-x", "-fr"}, 'r'), 2u);
  EXPECT_EQ(short_flag_with({"-r"}, 'r'), 0u);
  EXPECT_EQ(short_flag_with({"--recursive", "r", "-"}, 'r'), std::nullopt);
  EXPECT_EQ(danger::remove_whitespace(" a\u00a0b\u3000c\n"), "abc");
  EXPECT_EQ(collect_non_flag_args({"-rf", "", "x", "--", "y"}),
            (std::vector<std::string>{"", "x", "y"}));
  EXPECT_EQ(collect_nonblank({" ", "a", "\t", " b"}), (std::vector<std::string>{"a", " b"}));
}

}  // namespace
}  // namespace remote
