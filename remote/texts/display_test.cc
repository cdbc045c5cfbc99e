/*
 * Checks display cleaning, Hangul composition, path decoding and the particle choice on small
 * inputs. Characters that are invisible or easily confused are written as code points and encoded
 * by u, so that a case shows exactly what it feeds in.
 */
#include "remote/texts/display.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace remote {
namespace {

std::string u(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8::append(out, c);
  return out;
}

TEST(CleanDisplayText, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain\ttext\nline", "plain\ttext\nline"},
      {"\x1b[31mred", "\\u{001B}[31mred"},
      {"a\rb", "a\\u{000D}b"},
      {"\x07", "\\u{0007}"},
      {"\x7f", "\\u{007F}"},
      {u(U"evil\u202Etxt.exe"), "evil\\u{202E}txt.exe"},
      {u(U"\U0001F468\u200D\U0001F469\uFE0F"),
       u(U"\U0001F468") + "\\u{200D}" + u(U"\U0001F469") + "\\u{FE0F}"},
      {u(U"\U000E0041"), "\\u{E0041}"},
      {u(U"\u00AD\u3164\uFEFF\uF8F0\u2066"), "\\u{00AD}\\u{3164}\\u{FEFF}\\u{F8F0}\\u{2066}"},
      {u(U"한글 ok"), u(U"한글 ok")},
      {"\xff", u(U"\uFFFD")},
  };
  // The escaped output keeps the text around it: the joiner between two emoji becomes visible and
  // the emoji stay.
  for (const auto& [in, want] : cases) EXPECT_EQ(clean_display_text(in), want) << in;
}

// A raw line feed in a file name would look like a second entry in a list.
TEST(CleanDisplayLine, ALineFeedCannotStartALineOfItsOwn) {
  EXPECT_EQ(clean_display_line("a.txt\n    forged.txt"), "a.txt\\u{000A}    forged.txt");
  EXPECT_EQ(clean_display_line("\x1b]0;title\x07\n"), "\\u{001B}]0;title\\u{0007}\\u{000A}");
  EXPECT_EQ(clean_display_line("tab\there"), "tab\there");
}

TEST(ComposeHangul, Cases) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"\u1112\u1161\u11AB", U"\uD55C"},
      {U"\u1100\u1161", U"\uAC00"},
      {U"\u1161", U"\u1161"},
      {U"한글 abc 123", U"한글 abc 123"},
      {U"\u1112\u1161\u11AB\u1100\u1173\u11AF", U"한글"},
      {U"\uAC01\u11A8", U"\uAC01\u11A8"},  // syllable that already has a final
  };
  // A vowel with no consonant before it stays alone, and text already composed passes unchanged.
  for (const auto& [in, want] : cases) EXPECT_EQ(compose_hangul(u(in)), u(want));
}

TEST(DecodePathPieces, Cases) {
  using V = std::vector<std::string>;
  EXPECT_EQ(decode_path_pieces("a%20b/%ED%95%9C"), (V{"a b", u(U"\uD55C")}));
  EXPECT_EQ(decode_path_pieces("100%"), (V{"100%"}));
  // Without two hex digits after it, '%' is kept as an ordinary character.
  EXPECT_EQ(decode_path_pieces("%zz"), (V{"%zz"}));
  EXPECT_EQ(decode_path_pieces("%FF"), (V{u(U"\uFFFD")}));
  EXPECT_EQ(decode_path_pieces("a//b"), (V{"a", "", "b"}));
  EXPECT_EQ(decode_path_pieces("x%2Fy"), (V{"x/y"}));
  // Two escaped jamo become one syllable, which works only because composition runs on the decoded
  // text; lower-case hex digits count too.
  EXPECT_EQ(decode_path_pieces("%e1%84%92%e1%85%a1"), (V{u(U"\uD558")}));
}

TEST(RoParticle, Cases) {
  // U+AC01 has a final consonant, U+AC00 has none, and U+AC08 ends in ㄹ, the exception. Latin and
  // empty text take the short form.
  EXPECT_EQ(ro_particle(u(U"\uAC01")), "으로");
  EXPECT_EQ(ro_particle(u(U"\uAC00")), "로");
  EXPECT_EQ(ro_particle(u(U"\uAC08")), "로");
  EXPECT_EQ(ro_particle("a"), "로");
  EXPECT_EQ(ro_particle(""), "로");
}

}  // namespace
}  // namespace remote
