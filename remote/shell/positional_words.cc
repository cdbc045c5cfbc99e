/*
 * Works out how far a shell line's numbered parameters can be tied to known words. One command
 * that may move them settles it for the whole line, wherever it stands, and the count of
 * never-empty ones then drops to zero. The lookup by number takes that verdict as a flag from its
 * caller.
 */
#include "remote/shell/positional_words.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

bool may_move_parameters(const SimpleCommand& c) {
  // "shift" counts as an argument of whatever program, so "echo shift" answers true as well.
  if (c.program == "shift" || std::ranges::find(c.args, "shift") != c.args.end() ||
      c.program.find_first_of("$`") != std::string::npos || c.program == "source" ||
      c.program == ".")
    return true;
  // Code made at run time ("eval \"$x\"") may shift too; eval's text read
  // in place ("eval 'shift; echo \"$1\"'") only by its own commands.
  if ((c.program == "eval" || c.program == "trap") && !c.read_in_place &&
      std::ranges::any_of(
          c.args, [](const std::string& a) { return a.find_first_of("$`") != std::string::npos; }))
    return true;
  if (c.program != "set") return false;
  const std::optional<Filling> filling = filling_of(c);
  if (!filling) return false;
  // The filling's words are taken as the last arguments: with three arguments and two words, k
  // runs over 1 and 2.
  for (size_t k = c.args.size() - filling->words.size(); k < c.args.size(); ++k)
    if (!arg_is_literal(c, k)) return true;
  return false;
}

bool parameters_stay(const ParsedCommand& parsed) {
  return std::ranges::none_of(parsed.commands, may_move_parameters);
}

size_t never_empty_parameters(const ParsedCommand& parsed) {
  if (!parameters_stay(parsed)) return 0;
  // Returned unchanged when no "set" gives words, so callers must expect this maximum as "no limit
  // found".
  size_t fewest = std::numeric_limits<size_t>::max();
  for (const SimpleCommand& c : parsed.commands) {
    if (c.program != "set") continue;
    const std::optional<Filling> filling = filling_of(c);
    if (!filling) continue;
    const auto empty = std::ranges::find_if(filling->words, &std::string::empty);
    fewest = std::min(fewest, static_cast<size_t>(empty - filling->words.begin()));
  }
  return fewest;
}

std::span<const std::string> positional_words(const std::vector<std::string>& words,
                                              std::string_view name, bool stay) {
  const std::span<const std::string> all(words);
  const std::optional<size_t> number = parameter_number(name);
  if (!number || *number == 0 || !stay) return all;
  // Also keeps the offset below in range.
  if (*number > words.size()) return {};
  return all.subspan(*number - 1, 1);
}

}  // namespace remote::danger
