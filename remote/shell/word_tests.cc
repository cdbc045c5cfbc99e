/*
 * Judges a single shell word by its text alone, without touching the file system or keeping state.
 * looks_outside_path uses find_equals to look at an option's value rather than its name; the other
 * tests stand alone.
 */
#include "remote/shell/word_tests.h"

#include <charconv>

#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"

namespace remote {

std::optional<size_t> find_equals(std::string_view text) {
  const size_t at = text.find('=');
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool looks_outside_path(std::string_view word) {
  // Of "--dir=~/x" only "~/x" is judged; "a=b=/c" leaves "b=/c", whose slash is not at the start,
  // so it does not count.
  if (auto eq = find_equals(word)) word.remove_prefix(*eq + 1);
  const std::string low = utf8::ascii_lower(word);
  for (std::string_view home : {"$home", "${home}", "$env:userprofile", "%userprofile%"})
    if (low.starts_with(home)) return true;
  if (word.starts_with('/') || word.starts_with('~') || word.starts_with("\\\\")) return true;
  size_t start = 0;
  // A piece must be exactly "..", so "a/../b" counts but "x.." and "a/.../b" do not.
  while (start <= word.size()) {
    size_t end = word.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = word.size();
    if (word.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  const auto first = static_cast<unsigned char>(word.empty() ? 0 : word[0]);
  return word.size() >= 2 && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
         word[1] == ':';
}

bool is_device_path(std::string_view word) {
  while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  if (!word.starts_with("/dev/") || word.starts_with("/dev/fd/")) return false;
  // Compared whole, so "/dev/ttyS0" still counts although "/dev/tty" does not.
  for (std::string_view harmless :
       {"/dev/tty", "/dev/null", "/dev/zero", "/dev/stdin", "/dev/stdout", "/dev/stderr"})
    if (word == harmless) return false;
  return true;
}

std::optional<uint32_t> pid_word(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  for (char c : word)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // "4294967296" overflows and gives nothing; 0 and 1 are refused because kill reads 0 as the
  // caller's own process group and 1 is init.
  if (error != std::errc() || end != word.data() + word.size() || value <= 1) return std::nullopt;
  return value;
}

}  // namespace remote
