// Terminal text helpers: the program's own display-width rule (0, 1 or 2
// columns per character) that every width-aware layout uses.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvo::text {

// Columns of one character: 0 for controls, combining marks U+0300..U+036F and
// zero-width marks; 2 for Hangul, CJK, kana, full-width forms and common emoji.
unsigned char_width(char32_t c);
// The sum of char_width over the text.
size_t display_width(std::string_view s);

}  // namespace orvo::text
