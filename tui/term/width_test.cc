#include "tui/term/width.h"

#include <gtest/gtest.h>

namespace tui::term {
namespace {

TEST(CharWidth, PinnedCharacters) {
  struct Case {
    char32_t c;
    unsigned width, cjk;
  };
  const Case cases[] = {
      {U'a', 1, 1},   {U'가', 2, 2},    // Hangul syllable
      {U'漢', 2, 2},  {U'カ', 2, 2},    // CJK ideograph, katakana
      {0x0301, 0, 0}, {0x1161, 0, 0},   // combining acute, medial jamo vowel
      {0x1100, 2, 2}, {0x200B, 0, 0},   // leading jamo, zero-width space
      {U'·', 1, 2},   {U'…', 1, 2},     // East Asian ambiguous
      {U'─', 1, 2},   {U'→', 1, 2},     // box drawing, arrow
      {U'⠋', 1, 1},   {0x1F600, 2, 2},  // braille spinner, emoji
      {0xFF21, 2, 2}, {0xFF61, 1, 1},   // full-width A, half-width katakana stop
      {0x00, 0, 0},   {0x1B, 0, 0},     // controls
      {0x7F, 0, 0},   {0x9B, 0, 0},     // DEL, C1
      {0xA0, 1, 1},   {0x20000, 2, 2},  // no-break space, CJK extension B
  };
  for (const auto& [c, width, cjk] : cases) {
    EXPECT_EQ(char_width(c), width) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(char_width_cjk(c), cjk) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TextWidth, SumsColumns) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"", 0},        {"abc", 3},        {"한글 abc", 8},
      {"e\u0301", 1}, {"\t\x1b[31m", 4},  // the ESC and the tab take nothing; "[31m" is text
      {"\xff", 1},                        // an invalid byte reads as U+FFFD
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(text_width(s), want) << s;
}

}  // namespace
}  // namespace tui::term
