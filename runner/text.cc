/*
 * Measures text in terminal columns: display_width decodes the UTF-8 one character at a time and
 * adds up char_width, which rules out the zero-width ranges before it tries the wide ones and
 * otherwise answers 1.
 */
#include "runner/text.h"

#include "remote/utf8.h"

namespace orvo::text {

unsigned char_width(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return 0;
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F)) return 0;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF},
  };
  for (const auto& r : kWide)
    if (c >= r.lo && c <= r.hi) return 2;
  return 1;
}

size_t display_width(std::string_view s) {
  size_t w = 0;
  // utf8::next moves i past the character it decodes, which is why the loop has no step of its
  // own.
  for (size_t i = 0; i < s.size();) w += char_width(utf8::next(s, i));
  return w;
}

}  // namespace orvo::text
