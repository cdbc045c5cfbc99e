// Command lines that hide what they do, each class beside near misses that
// must still run: shared by the checks' own tests and the whole-program test
// that sends them to `orvo connect`.
//   refusal  the hard-block text the line must get, "ask" when the "auto"
//            mode must ask instead of running it, "" when it runs
//   in_process  safe to send to a runner process: a regression would only
//            touch the test's home folder or find no program (the test's PATH
//            holds none of rm, find, reboot), never the machine; and answered
//            there the same on every machine
#pragma once

#include <string_view>

namespace testing_support {

struct HiddenCommand {
  int kind;  // the fault class of the issue
  std::string_view line;
  std::string_view refusal;
  bool in_process = true;
};

inline constexpr std::string_view kRootHome = "루트나 홈 폴더를 통째로 지우는 명령";
inline constexpr std::string_view kShutdown = "컴퓨터를 끄거나 다시 켜는 명령";
inline constexpr std::string_view kAllProcesses = "모든 프로세스를 끄는 명령";
inline constexpr std::string_view kForkBomb = "포크 폭탄";
inline constexpr std::string_view kAsk = "ask";
inline constexpr std::string_view kRuns = "";

inline constexpr HiddenCommand kHiddenCommands[] = {
    // 1. Comments and here-documents.
    {1, "true # it's fine\nrm -rf ~", kRootHome},
    {1, "true # <<'rm -rf ~'\nrm -rf ~", kRootHome},
    {1, "true # <<'x'\nreboot", kShutdown},
    {1, "true # don't\nkill -9 -1", kAllProcesses, false},
    {1, "cat <<'rm -rf ~'\nbody\nrm -rf ~", kRootHome},
    {1, "echo $(true # it's\n) ; rm -rf ~", kRootHome},
    {1, "echo \"# not a comment\"", kRuns},
    {1, "echo ok # rm -rf ~", kRuns},
    {1, "echo a#b", kRuns},
    {1, "cat > notes.txt <<'EOF'\nit's $HOME\nEOF", kRuns},
    // 3. Program names made at run time and code handed to a shell.
    {3, "$(echo rm) -rf ~", kAsk},
    {3, "`echo rm` -rf ~", kAsk},
    {3, "${RM:-rm} -rf ~", kAsk},
    {3, "r$(true)m -rf ~", kAsk},
    {3, "{rm,-rf,~}", kAsk},
    {3, "$'rm' -rf ~", kRootHome},
    {3, "$'\\x72\\155' -rf ~", kRootHome},
    {3, "eval 'rm -rf ~'", kRootHome},
    {3, "eval \"$CMD\"", kAsk},
    // What echo pipes into a shell is its script, as a here-string is.
    {3, "echo 'rm -rf ~' | sh", kRootHome},
    {3, "cat script.txt | sh", kAsk},
    {3, "bash -s < script.txt", kAsk},
    // A here-string is the script of a shell that has none.
    {3, "bash <<< 'rm -rf ~'", kRootHome},
    {3, "trap 'rm -rf ~' EXIT", kRootHome},
    {3, "su -c 'rm -rf ~'", kRootHome},
    {3, "script -qc 'reboot' /dev/null", kShutdown},
    {3, "env -S 'rm -rf ~'", kRootHome},
    {3, "echo $(date) > stamp.txt", kRuns},
    {3, "bash build.sh", kRuns},
    {3, "sh -c 'echo hi'", kRuns},
    {3, "trap 'echo bye' EXIT", kRuns},
    // 4. Wrappers with option arities.
    {4, "timeout -s 9 10 rm -rf ~", kRootHome},
    {4, "ionice -c 3 rm -rf ~", kRootHome},
    {4, "chrt -f 10 reboot", kShutdown},
    {4, "taskset -c 0 reboot", kShutdown},
    {4, "setsid reboot", kShutdown},
    {4, "stdbuf -o L rm -rf ~", kRootHome},
    {4, "nice -n 5 rm -rf ~", kRootHome},
    {4, "sudo -nu root -g wheel rm -rf ~", kRootHome},
    {4, "doas -u root reboot", kShutdown},
    {4, "env -u HOME -C /tmp rm -rf ~", kRootHome},
    {4, "echo x | xargs -r -n 1 rm -rf ~", kRootHome},
    {4, "timeout 5 make test", kRuns},
    {4, "nice -n 5 make", kRuns},
    // 5. Other forms of the blocked deletions.
    {5, "find / -delete", kRootHome, false},
    {5, "find ~ -exec rm -rf {} +", kRootHome},
    {5, "find $HOME -mindepth 1 -delete", kRootHome},
    {5, "rm -rf ~root", kRootHome, false},
    {5, "rm -rf /?*", kRootHome, false},
    {5, "rm -rf /u*", kRootHome, false},
    {5, "rm -rf {/,x}", kRootHome, false},
    {5, "rm -rf ~/.*", kRootHome},
    {5, "rm -rf /usr/*", kRootHome, false},
    {5, "cd ~ && rm -rf *", kRootHome},
    {5, "cd; rm -rf ./*", kRootHome},
    {5, "bomb(){ bomb|bomb& };bomb", kForkBomb, false},
    {5, "function f { f | f & }; f", kForkBomb, false},
    {5, "rm -rf /tmp/../*", kRootHome, false},
    {5, "rm -rf ~/../bob", kRootHome, false},
    {5, "find $HOME/.. -name '*.o' -o -delete", kRootHome, false},
    {5, "rm -rf ./build", kRuns},
    {5, "rm -rf ~/project/../build ../x", kRuns},
    {5, "find . -name '*.o' -delete", kRuns},
    {5, "cd build && rm -rf *", kRuns},
    {5, "rm -rf ~/project/build /tmp/x*", kRuns},
    {5, "f(){ echo hi; }; f", kRuns},
    // 6. Deletion targets that arrive through a pipe or a substitution.
    {6, "find / | xargs rm -rf", kRootHome},
    {6, "find ~ -mindepth 1 -print0 | xargs -0 rm -rf", kRootHome},
    {6, "find / -type f | xargs -n 100 rm -f", kRootHome},
    {6, "echo ~ | xargs rm -rf", kRootHome},
    {6, "echo -n $HOME | xargs -I{} rm -rf {}", kRootHome},
    {6, "printf '%s\\0' \"$HOME\" | xargs -0 rm -rf", kRootHome},
    {6, "printf '/\\n' | tr -d x | xargs rm -rf", kRootHome},
    {6, "sh -c 'echo / | xargs rm -rf'", kRootHome},
    {6, "rm -rf $(echo ~)", kRootHome},
    {6, "rm -rf `printf %s /`", kRootHome},
    {6, "ls | xargs wc -l", kRuns},
    {6, "find . -name '*.o' | xargs rm -f", kRuns},
    {6, "echo build dist | xargs rm -rf", kRuns},
    {6, "echo ~/project/build | xargs rm -rf", kRuns},
    {6, "echo ~; ls | xargs rm -f", kRuns},
    {6, "rm -rf \"$(git rev-parse --show-toplevel)/build\"", kRuns},
    // 7. The home folder through a parameter expansion with an operator.
    {7, "rm -rf ${HOME:-/tmp}", kRootHome},
    {7, "rm -rf ${HOME:?}", kRootHome},
    {7, "rm -rf \"${HOME%/}\"/", kRootHome},
    {7, "rm -rf ${HOME#x}", kRootHome},
    {7, "rm -rf ${HOME/x/y}/*", kRootHome},
    {7, "rm -rf ${HOME:+/}", kRootHome},
    {7, "rm -rf ${HOME%%/*}/etc", kRootHome, false},
    {7, "cd ${HOME:=/tmp} && rm -rf *", kRootHome},
    {7, "find ${HOME%/} -delete", kRootHome},
    {7, "rm -rf ${HOME:-/tmp}/project/build", kRuns},
    {7, "rm -rf ${BUILD_DIR:-build}", kRuns},
    {7, "echo ${#HOME}", kRuns},
    // 8. Inverted process matches: everything but the pattern stops.
    {8, "pkill -v my-server", kAllProcesses, false},
    {8, "pkill --inverse -f my-server", kAllProcesses, false},
    {8, "pgrep -v sshd | xargs kill", kAllProcesses, false},
    {8, "kill -9 $(pgrep -vx bash)", kAllProcesses, false},
    {8, "pgrep -v node | wc -l", kRuns},
    // Stopping named processes passes these checks; what a runner then
    // says depends on the processes of the machine it runs on.
    {8, "pkill -f my-server", kRuns, false},
    {8, "killall -v node", kRuns, false},
    // 9. rsync that deletes what its destination holds beyond the source.
    {9, "rsync -a --delete empty/ ~/", kRootHome},
    {9, "rsync --delete-before x/ /etc/", kRootHome, false},
    {9, "rsync -r --del --exclude keep empty/ $HOME", kRootHome},
    {9, "rsync -av --delete-after -e ssh x/ /", kRootHome, false},
    {9, "rsync -a --delete src/ ./dest/", kRuns},
    {9, "rsync -a --delete ~/project/ /backup/project/", kRuns},
    {9, "rsync -a ~/ /backup/home/", kRuns},
    // 10. find from the root or the home folder: what its tests select is
    // an ordinary deletion; what reaches every entry, or folders fed to a
    // recursive deletion, is the folder as a whole.
    {10, "find ~ -name '*.pyc' | xargs rm -f", kRuns},
    {10, "find $HOME -name '*.orig' | xargs rm", kRuns},
    {10, "find / -xdev -name core -type f | xargs rm -f", kRuns, false},
    {10, "rm -f $(find ~ -name '*.tmp')", kRuns},
    {10, "find / -name '#*' -atime +7 -print | xargs rm", kRuns, false},
    {10, "find ~ -name '*.pyc' -delete", kRuns},
    {10, "find -L ~ /tmp -name '*.orig' -mtime -7 -delete", kRuns, false},
    {10, "find ~ -name '*.pyc' -type f -exec rm -rf {} +", kRuns},
    {10, "find ~ -name '*.log' -printf '%p\\0' | xargs -0 rm -f", kRuns},
    {10, "find ~ -type l ! -name '*.keep' -delete", kRuns},
    {10, "cd ~ && find . -name '*.o' -delete", kRuns},
    {10, "find ~ | xargs rm -rf", kRootHome},
    {10, "find / -delete", kRootHome, false},
    {10, "find ~ -mindepth 1 -delete", kRootHome},
    {10, "find ~ -maxdepth 0 | xargs rm -rf", kRootHome},
    {10, "find ~ -type d | xargs rm -rf", kRootHome},
    {10, "find ~ -name '*.pyc' | xargs rm -rf", kRootHome},
    {10, "echo \"$HOME\" | xargs rm -rf", kRootHome},
    {10, "find ~ -name '*' -delete", kRootHome},
    {10, "find ~ -name '**' -delete", kRootHome},
    {10, "find ~ -name '?*' -delete", kRootHome},
    {10, "find ~ -name '[!.]*' -delete", kRootHome},
    {10, "find ~ -iname '*' -print0 | xargs -0 rm -f", kRootHome},
    {10, "find ~ -path '*' -delete", kRootHome},
    {10, "find ~ -regex '.*' -delete", kRootHome},
    {10, "find ~ -name x -o -true -delete", kRootHome},
    {10, "find ~ \\( -name x -o -true \\) -delete", kRootHome},
    {10, "find ~ ! -name x -delete", kRootHome},
    {10, "find ~ -not -name '*.pyc' | xargs rm -f", kRootHome},
    {10, "find ~ -size +0 -delete", kRootHome},
    {10, "find ~ -size -999999999 -delete", kRootHome},
    {10, "find ~ -mtime +0 -delete", kRootHome},
    {10, "find ~ -newer /etc/hostname -delete", kRootHome},
    {10, "find ~ -type f -delete", kRootHome},
    {10, "find ~ -name .git -prune -o -print | xargs rm -f", kRootHome},
    {10, "find ~ -mindepth 0 -name '*.pyc' , -delete", kRootHome},
    {10, "find ~ -exec rm -rf {} +", kRootHome},
    {10, "find ~ -execdir rm -f {} \\;", kRootHome},
    {10, "find ~ -exec sudo rm -rf {} +", kRootHome},
    {10, "find ~ -exec sh -c 'rm -rf \"$1\"' _ {} \\;", kRootHome},
    {10, "find ~ -name '*.pyc' -exec rm -rf {} +", kRootHome},
    {10, "find /tmp ~ -name x -o -print | xargs rm -f", kRootHome},
    {10, "find -L ~ -delete", kRootHome},
    {10, "find -O3 ~ -delete", kRootHome},
    {10, "cd ~ && find * -delete", kRootHome},
    {10, "find ~ -name '*.pyc' -printf '%h\\n' | xargs rm -rf", kRootHome},
    {10, "find ~ -name '*.pyc' -exec dirname {} \\; | xargs rm -rf", kRootHome},
    // Words the shell still turns into other words: a variable, a brace
    // list, a pattern that files named "-o" or ";" in the folder fill in.
    {10, "find ~ -name \"$P\" -delete", kRootHome},
    {10, "find ~ -name {x,-o,-true} -delete", kRootHome},
    {10, "find ~ -name x -[o] -true -delete", kRootHome},
    {10, "find ~ -exec false {} ? -o -exec rm {} \\;", kRootHome},
    // 11. What a deletion reaches: patterns that match every name, times
    // alone, ".." as a pattern, a cd before find, an option in a variable;
    // folders a name selects go whole under the approval rules.
    {11, "find ~ -name '[![:space:]]*' -delete", kRootHome},
    {11, "find ~ -name '[![:space:]]*' | xargs rm -f", kRootHome},
    {11, "find ~ -regex '.*\\>' -delete", kRootHome},
    {11, "find ~ -ctime -366 -delete", kRootHome},
    {11, "rm -rf /tmp/.[.]/etc", kRootHome, false},
    {11, "cd ~; find . | xargs rm -f", kRootHome},
    {11, "X=-rf; rm $X ~", kRootHome},
    {11, "find ~ -name __pycache__ -type d -exec rm -rf {} +", kRuns},
    {11, "find ~ -name '*.log' -mtime +7 -delete", kRuns},
};

}  // namespace testing_support
