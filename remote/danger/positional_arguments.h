// The words a script's positional parameters hold where its commands use
// them as arguments ("set -- -rf ~; rm \"$@\"", a function's body run with
// the words of its call, a script handed words after its text).
//   positional_of(word)  the positional parameter the word is whole ("$1",
//                        "${2}"; 0 for "$@", "$*", "${@}", "${*}", a cut
//                        of them, "${@:2}", and bash's copy, "$BASH_ARGV"),
//                        or nothing
//   as_word(word)        the word single-quoted as a shell reads it back,
//                        a leading "~" left bare where it names a home
//   parameters_as_arguments(text, given)
//                        each command of the script `text` that takes a
//                        positional parameter as an argument, as a line of
//                        its own with the words each list of them may hold
//                        in their place: the words it is handed (`given`,
//                        "$0" first) and those of each "set --" before it
//                        (back to the last that surely runs, which leaves
//                        only its own; none does without `sets_replace`,
//                        where the shell may take a function or startup
//                        text from its environment). Past 64 lists or a budget a few
//                        times the text's size, each command once, with
//                        every word of the lists in each parameter's
//                        place; past a second budget, `everything`: the
//                        line may give any command any words
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

std::optional<int> positional_of(std::string_view word);
std::string as_word(std::string_view word);
struct ArgumentLines {
  std::vector<std::string> lines;
  bool everything = false;
};
ArgumentLines parameters_as_arguments(std::string_view text, const std::vector<std::string>& given,
                                      bool sets_replace = true);

}  // namespace remote::danger
