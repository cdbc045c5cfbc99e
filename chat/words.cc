/*
 * Splits typed text into owned words and reads counts strictly, giving none instead of a partial
 * number.
 */
#include "chat/words.h"

#include <charconv>

#include "base/utf8.h"

namespace orvo::chat {

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  for (std::string_view w : utf8::split_white_space(text)) words.emplace_back(w);
  return words;
}

std::optional<uint64_t> parse_count(std::string_view word) {
  // Drops one sign only, so "++3" still fails in the digit loop.
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // Digits alone can still exceed 64 bits, which from_chars reports through ec.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

}  // namespace orvo::chat
