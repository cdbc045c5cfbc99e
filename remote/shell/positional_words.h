// Where a line's positional parameters stay the words it gives them, for the
// readings that take "$2" to be the second word of a "set --" or of the
// words a script is handed.
//   may_move_parameters(command)
//       the command may leave the positional parameters other than one
//       literal word each: a shift however it is run ("builtin shift",
//       "eval shift"), a command word or eval or trap code made at run
//       time, a file read in, or a "set --" (or a call's words) of a word
//       that may split, be a list or a pattern; an eval read in place
//       (SimpleCommand::read_in_place) only by its own commands
//   parameters_stay(parsed)
//       no command of the line may move them
//   never_empty_parameters(parsed)
//       how many of them ("$1" up to it) hold a word that cannot be empty
//       wherever the line reads them past a "set --": none where they may
//       move, else the fewest words, counted to the first empty one, that
//       a "set --" of the line gives
//   positional_words(words, name, stay)
//       what the numbered parameter `name` ("1", "10", "010") may be when the words are those
//       given: the Nth word alone where the parameters stay (none past the
//       last word), any of them where they may move; every word for any
//       other name; a view of `words`
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::danger {

bool may_move_parameters(const SimpleCommand& command);
bool parameters_stay(const ParsedCommand& parsed);
size_t never_empty_parameters(const ParsedCommand& parsed);
std::span<const std::string> positional_words(const std::vector<std::string>& words,
                                              std::string_view name, bool stay);

}  // namespace remote::danger
