// Command lines that hide what they do, each class beside near misses that
// must still run: shared by the checks' own tests and the whole-program test
// that sends them to `orvo connect`.
//   refusal  the hard-block text the line must get, "ask" when the "auto"
//            mode must ask instead of running it, "" when it runs
//   in_process  safe to send to a runner process: a regression would only
//            touch the test's home folder or find no program (the test's PATH
//            holds none of rm, find, reboot), never the machine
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
    {3, "echo 'rm -rf ~' | sh", kAsk},
    {3, "bash -s < script.txt", kAsk},
    {3, "bash <<< 'rm -rf ~'", kAsk},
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
    {5, "rm -rf ./build", kRuns},
    {5, "find . -name '*.o' -delete", kRuns},
    {5, "cd build && rm -rf *", kRuns},
    {5, "rm -rf ~/project/build /tmp/x*", kRuns},
    {5, "f(){ echo hi; }; f", kRuns},
};

}  // namespace testing_support
