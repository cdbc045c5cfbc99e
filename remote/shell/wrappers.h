// Programs that run the words after their own options as a command (sudo,
// env, timeout, nice, ionice, chrt, taskset, setsid, stdbuf, xargs, ...), read
// with the arity of each option, so that the checks reach the command behind
// them: "ionice -c 3 rm x" and "timeout -s 9 10 rm x" both reach rm.
//   pass_wrapper(words, i)  when words[i] names a wrapper: the position of
//       the word it runs (words.size() when none follows), whether that
//       command gets its arguments at run time (xargs, parallel), and the
//       text of an "env -S" split string, which env cuts into words itself,
//       and the folders it has the command run in (env -C, sudo -D).
//   wrapper_setting(wrapper, word, splits)  whether sudo or env surely
//       takes the word before its command as a setting of the command's
//       environment, may take it so or as the command, as the shell makes
//       it into words ("~/x=1", "$d=1", "r{m,=}", an "a=$X" that `splits`),
//       or takes it as the command.
//   script_option(args, options)  the value of the first of `options`
//       ("-c", "--command") among the arguments: a script another program
//       hands to a shell (su -c, script -c, flock -c, runuser -c).
// Option clusters are read as getopt reads them: "-nu root" and "-uroot"
// both give -u its value.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

struct WrapperStep {
  size_t next = 0;
  bool via_xargs = false;
  std::optional<std::string> split_string;
  // The folders its options have the command run in (env -C, sudo -D), in
  // the order given: each relative one below the one before.
  std::vector<std::string> folders;
  bool joins_words = false;
  // Words like assignments after it set the command's environment (env;
  // sudo before a "--"), instead of being the command.
  bool takes_assignments = false;
};

// `splits`: for each word, whether the shell may cut it into words at
// blanks its expansions give.
std::optional<WrapperStep> pass_wrapper(const std::vector<std::string>& words, size_t i,
                                        const std::vector<bool>& splits = {});

enum class Setting { kNo, kMaybe, kSure };
Setting wrapper_setting(std::string_view wrapper, const std::string& word, bool splits = false);

std::optional<std::string> script_option(const std::vector<std::string>& args,
                                         std::initializer_list<std::string_view> options);

}  // namespace remote::danger
