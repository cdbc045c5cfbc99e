#include "tui/term/width.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>

#include "base/utf8.h"

namespace tui::term {
namespace {

struct Widths {
  uint8_t normal, cjk;
};

Widths table_widths(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return {0, 0};
    case U_FORMAT_CHAR:
      // The soft hyphen is drawn as a hyphen by terminals.
      return c == 0x00AD ? Widths{1, 1} : Widths{0, 0};
    default:
      break;
  }
  // Vowels and final consonants of conjoining jamo join the syllable before.
  switch (u_getIntPropertyValue(cp, UCHAR_HANGUL_SYLLABLE_TYPE)) {
    case U_HST_VOWEL_JAMO:
    case U_HST_TRAILING_JAMO:
      return {0, 0};
    default:
      break;
  }
  switch (u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return {2, 2};
    case U_EA_AMBIGUOUS:
      return {1, 2};
    default:
      return {1, 1};
  }
}

// Both widths of every character of the Basic Multilingual Plane, taken from
// the tables above once: the ordinary width in the low two bits, the East
// Asian one in the next two.
const std::array<uint8_t, 0x10000>& bmp_widths() {
  static const auto table = [] {
    std::array<uint8_t, 0x10000> t{};
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
      const Widths w = table_widths(c);
      t[c] = static_cast<uint8_t>(w.normal | w.cjk << 2);
    }
    return t;
  }();
  return table;
}

}  // namespace

unsigned char_width(char32_t c) {
  if (c < 0x7F) return c >= 0x20 ? 1 : 0;
  if (c < 0x10000) return bmp_widths()[c] & 3;
  return table_widths(c).normal;
}

unsigned char_width_cjk(char32_t c) {
  if (c < 0x7F) return c >= 0x20 ? 1 : 0;
  if (c < 0x10000) return bmp_widths()[c] >> 2;
  return table_widths(c).cjk;
}

size_t text_width(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      w += b >= 0x20 && b < 0x7F ? 1 : 0;
      ++i;
    } else {
      w += char_width(utf8::next(s, i));
    }
  }
  return w;
}

}  // namespace tui::term
