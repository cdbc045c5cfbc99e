/*
 * Rewrites the uses of one array in a single pass from left to right, copying the text between
 * them unchanged, and reverses the matching word list. The two results belong together: element k
 * becomes parameter k+1, which is the same word only once the words after the first are reversed.
 */
#include "remote/shell/argument_copy.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "remote/shell/variables.h"
#include "remote/shell/word_reading.h"

namespace remote::danger {

std::string copy_as_parameters(std::string_view script) {
  constexpr std::string_view kName = "BASH_ARGV";
  // An index past this names a word no line gives.
  constexpr size_t kFarthest = 1'000'000'000;
  std::string out;
  size_t from = 0;
  for (size_t at = script.find(kName); at != std::string_view::npos;
       at = script.find(kName, at + 1)) {
    const size_t after = at + kName.size();
    if (after < script.size() && is_name_char(script[after])) continue;
    const std::string_view before = script.substr(0, at);
    const bool braced =
        before.ends_with("${") || before.ends_with("${#") || before.ends_with("${!");
    if (!braced && !before.ends_with('$')) continue;
    std::string name = "1";
    size_t end = after;
    // Without braces "$BASH_ARGV[1]" is its first element and the text "[1]".
    if (braced && after < script.size() && script[after] == '[') {
      const size_t close = script.find(']', after);
      if (close == std::string_view::npos) continue;
      const std::string_view index = script.substr(after + 1, close - after - 1);
      const std::optional<size_t> n = parameter_number(index);
      if (index == "@" || index == "*")
        name = std::string(index);
      else if (n && *n < kFarthest)
        name = std::to_string(*n + 1);
      else
        name = "@";
      end = close + 1;
    }
    out += script.substr(from, at - from);
    // The "$" or "${" was already copied with the text before the name, so the unbraced form needs
    // its braces added here: "$" and "{1}" make "${1}".
    out += braced ? name : "{" + name + "}";
    from = end;
  }
  out += script.substr(from);
  return out;
}

std::vector<std::string> reversed_words(std::vector<std::string> words) {
  // The check keeps begin() + 1 from stepping past the end of an empty list.
  if (words.size() > 1) std::reverse(words.begin() + 1, words.end());
  return words;
}

}  // namespace remote::danger
