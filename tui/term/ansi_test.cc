#include "tui/term/ansi.h"

#include <gtest/gtest.h>

#include "tui/term/ansi_backend.h"

namespace tui::term {
namespace {

using ansi::Look;

std::string change(const Look& from, const Look& to) {
  std::string out;
  ansi::change_look(out, from, to);
  return out;
}

TEST(Sgr, ChangesOnlyWhatDiffers) {
  const Look plain;
  Look bold_red{colors::kRed, {}, {}, mod::kBold};
  Look bold_dim = plain;
  bold_dim.modifiers = mod::kBold | mod::kDim;
  Look dim = plain;
  dim.modifiers = mod::kDim;
  Look rgb = plain;
  rgb.fg = Color::rgb(203, 213, 225);
  Look indexed = plain;
  indexed.bg = Color::indexed(238);
  Look bright = plain;
  bright.fg = colors::kLightBlue;
  Look underlined = plain;
  underlined.modifiers = mod::kUnderlined;
  underlined.underline = Color::indexed(9);
  Look slow = plain;
  slow.modifiers = mod::kSlowBlink | mod::kRapidBlink;
  Look rapid = plain;
  rapid.modifiers = mod::kRapidBlink;
  struct Case {
    Look from, to;
    std::string want;
  };
  const Case cases[] = {
      {plain, plain, ""},
      {plain, bold_red, "\x1b[1;31m"},
      {bold_red, plain, "\x1b[22;39m"},
      {bold_dim, dim, "\x1b[22;2m"},  // one off code ends both; dim is set again
      {plain, rgb, "\x1b[38;2;203;213;225m"},
      {plain, indexed, "\x1b[48;5;238m"},
      {plain, bright, "\x1b[94m"},
      {plain, underlined, "\x1b[4;58;5;9m"},
      {underlined, plain, "\x1b[24;59m"},
      {slow, rapid, "\x1b[25;6m"},
  };
  for (const auto& c : cases) EXPECT_EQ(change(c.from, c.to), c.want) << c.want;
}

TEST(Title, ControlCharactersCannotEndIt) {
  EXPECT_EQ(ansi::set_title("orvo · 프로젝트"), "\x1b]0;orvo · 프로젝트\a");
  // BEL, ESC, the C1 string terminator and a line feed are left out; an
  // invalid byte becomes U+FFFD.
  EXPECT_EQ(ansi::set_title("a\x07\x1b]0;b\xc2\x9c\nc\xff"), "\x1b]0;a]0;bc\uFFFD\a");
}

struct Recorded {
  std::string bytes;
  AnsiBackend backend{AnsiIo{[this](std::string_view b) -> Result<> {
                               bytes += b;
                               return {};
                             },
                             [] {
                               return Result<Size>(Size{10, 3});
                             },
                             nullptr}};
};

TEST(AnsiBackend, WritesCellsWithTheFewestMoves) {
  Recorded r;
  Buffer next(Rect{0, 0, 10, 3});
  next.set_string(2, 1, "ab", Style().set_fg(colors::kRed));
  next.set_string(4, 1, "가", {});
  next.set_string(0, 2, "z", {});
  std::vector<Update> updates;
  Buffer(Rect{0, 0, 10, 3}).diff(next, updates);
  ASSERT_TRUE(r.backend.draw(updates));
  ASSERT_TRUE(r.backend.flush());
  // One move for the run of row 1 (after the wide character the cursor is
  // where the next write goes), one for row 2; the style is reset at the end.
  EXPECT_EQ(r.bytes, "\x1b[2;3H\x1b[31mab\x1b[39m가\x1b[3;1Hz");
}

TEST(AnsiBackend, NothingToDrawWritesNothing) {
  Recorded r;
  ASSERT_TRUE(r.backend.draw({}));
  ASSERT_TRUE(r.backend.flush());
  EXPECT_EQ(r.bytes, "");
  EXPECT_FALSE(r.backend.get_cursor());  // no way to ask: an error, not a made-up answer
}

}  // namespace
}  // namespace tui::term
