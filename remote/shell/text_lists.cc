/*
 * Cuts, trims and reshapes texts and lists for the shell code, each function building a new result
 * and leaving its input alone. Key-value text goes through two steps: collect_split cuts it at the
 * commas, then split_key_value takes each piece apart, and pieces that hold no pair are dropped.
 * The functions share no state, so they can be called in any order.
 */
#include "remote/shell/text_lists.h"

#include <algorithm>

#include "base/utf8.h"

namespace remote {

// Only the first '=' separates, so the value may hold more of them: "a=b=c" gives ("a", "b=c").
std::optional<std::pair<std::string, std::string>> split_key_value(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = utf8::trim(text.substr(0, eq));
  const std::string_view value = utf8::trim(text.substr(eq + 1));
  if (name.empty() || value.empty()) return std::nullopt;
  return std::pair{std::string(name), std::string(value)};
}

std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string_view piece : collect_split(text, ','))
    if (auto kv = split_key_value(piece)) out.push_back(std::move(*kv));
  return out;
}

std::vector<std::string> concat_pieces(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back("  " + t);
  return out;
}

std::vector<SimpleCommand> skip_for_commands(const std::vector<SimpleCommand>& commands) {
  std::vector<SimpleCommand> out;
  for (const SimpleCommand& c : commands)
    if (c.program != "for") out.push_back(c);
  return out;
}

std::vector<std::pair<size_t, size_t>> shift_positions(
    const std::vector<std::pair<size_t, size_t>>& positions, const std::vector<size_t>& inserts) {
  // Counts the inserts strictly below `at` by binary search, so `inserts` must be sorted
  // ascending. With {2, 3, 5}, the pair (3, 5) has one insert before its start and two before its
  // end and becomes (4, 7).
  auto before = [&](size_t at) {
    return static_cast<size_t>(std::lower_bound(inserts.begin(), inserts.end(), at) -
                               inserts.begin());
  };
  std::vector<std::pair<size_t, size_t>> out;
  out.reserve(positions.size());
  for (const auto& [start, end] : positions)
    out.emplace_back(start + before(start), end + before(end));
  return out;
}

std::vector<std::string> clone_strings(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(utf8::ascii_lower(t));
  return out;
}

// The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> collect_split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      // What follows the last separator is kept even when empty, so there is at least one piece:
      // "a,,b," gives four and "" gives one.
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<char32_t> collect_chars(std::string_view text) {
  return utf8::decode_all(text);
}

}  // namespace remote
