#include "remote/texts/text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/utf8.h"

namespace orvo::text {
namespace {

std::string u(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8::append(out, c);
  return out;
}

TEST(DisplayWidth, Texts) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {u(U"한글 abc"), 8},
      {u(U"e\u0301"), 1},
      {u(U"\U00020000"), 1},
      {u(U"a\u200Bb\u200F"), 2},
      {"\t\x1b\x7f", 0},
      {u(U"\uFF01\u3002\u300C"), 6},  // full-width and CJK punctuation
      {u(U"\U0001F600x"), 3},
      {u(U"…"), 1},
      {u(U"\u3131\u30AB\u4E00"), 6},  // compatibility jamo, kana, ideograph
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(display_width(s), want) << s;
}

TEST(DisplayWidth, RangeEdges) {
  const std::pair<char32_t, unsigned> cases[] = {
      {0x1F, 0},    {0x20, 1},    {0x7E, 1},    {0x7F, 0},    {0x9F, 0},    {0xA0, 1},
      {0x02FF, 1},  {0x0300, 0},  {0x036F, 0},  {0x0370, 1},  {0x10FF, 1},  {0x1100, 2},
      {0x115F, 2},  {0x1160, 1},  {0x200A, 1},  {0x200B, 0},  {0x200F, 0},  {0x2010, 1},
      {0x2E7F, 1},  {0x2E80, 2},  {0x303E, 2},  {0x303F, 1},  {0x3040, 1},  {0x3041, 2},
      {0x33FF, 2},  {0x3400, 2},  {0x4DBF, 2},  {0x4DC0, 1},  {0x4E00, 2},  {0x9FFF, 2},
      {0xA95F, 1},  {0xA960, 2},  {0xA97F, 2},  {0xA980, 1},  {0xABFF, 1},  {0xAC00, 2},
      {0xD7A3, 2},  {0xD7A4, 1},  {0xF8FF, 1},  {0xF900, 2},  {0xFAFF, 2},  {0xFB00, 1},
      {0xFE2F, 1},  {0xFE30, 2},  {0xFE4F, 2},  {0xFE50, 1},  {0xFEFF, 1},  {0xFF00, 2},
      {0xFF60, 2},  {0xFF61, 1},  {0xFFDF, 1},  {0xFFE0, 2},  {0xFFE6, 2},  {0xFFE7, 1},
      {0x1F2FF, 1}, {0x1F300, 2}, {0x1FAFF, 2}, {0x1FB00, 1}, {0x20000, 1}, {0x10FFFF, 1},
  };
  for (const auto& [c, want] : cases) {
    EXPECT_EQ(char_width(c), want) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(display_width(u(std::u32string(1, c))), want) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TruncateToWidth, CutsWithEllipsisOrPads) {
  struct Case {
    std::string in;
    size_t width;
    std::string want;
  };
  const Case cases[] = {
      {"abcdef", 4, u(U"abc…")},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 8, "abcdef  "},
      {u(U"가나다"), 4, u(U"가… ")},  // a wide character would cross the limit
      {u(U"가나다"), 5, u(U"가나…")},
      {u(U"가나다"), 6, u(U"가나다")},
      {u(U"가나다"), 7, u(U"가나다 ")},
      {"abcdef", 1, u(U"…")},
      {u(U"가"), 1, u(U"…")},
      {"", 3, "   "},
      {u(U"e\u0301"), 1, u(U"e\u0301")},  // zero-width characters never cut
      {u(U"ab\u0301cd"), 3, u(U"ab\u0301…")},
      {"abc\x1b", 3, "abc\x1b"},  // a control takes no column
  };
  for (const auto& [in, width, want] : cases) {
    const std::string got = truncate_to_width(in, width);
    EXPECT_EQ(got, want) << in << " / " << width;
    EXPECT_EQ(display_width(got), width) << in << " / " << width;
  }
}

TEST(TruncateToWidth, ZeroWidthGivesEllipsisForAnyVisibleText) {
  EXPECT_EQ(truncate_to_width("x", 0), u(U"…"));
  EXPECT_EQ(truncate_to_width(u(U"한"), 0), u(U"…"));
  EXPECT_EQ(truncate_to_width("", 0), "");
}

TEST(ColorAllowed, Decisions) {
  struct Case {
    bool terminal;
    const char* no_color;
    const char* term;
    bool want;
  };
  const Case cases[] = {
      {true, nullptr, "xterm-256color", true},
      {false, nullptr, "xterm-256color", false},
      {true, "", "xterm", false},  // NO_COLOR counts even when empty
      {true, "1", "xterm", false},
      {true, nullptr, nullptr, false},
      {true, nullptr, "dumb", false},
      {true, nullptr, "dumb-ish", true},
      {true, nullptr, "\xff\xfe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(color_allowed(c.terminal, c.no_color, c.term), c.want)
        << c.terminal << " " << (c.no_color ? c.no_color : "(unset)") << " "
        << (c.term ? c.term : "(unset)");
}

// Standard output pointed at a pseudo-terminal or a pipe for one check, with
// TERM and NO_COLOR set as asked; everything is put back afterwards.
class EnableColor : public ::testing::Test {
 protected:
  void TearDown() override {
    restore("TERM", term_);
    restore("NO_COLOR", no_color_);
  }

  bool check(bool use_terminal, const char* term, const char* no_color) {
    set("TERM", term);
    set("NO_COLOR", no_color);
    int target = -1, other = -1;
    if (use_terminal) {
      other = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(other, 0);
      EXPECT_EQ(grantpt(other), 0);
      EXPECT_EQ(unlockpt(other), 0);
      target = open(ptsname(other), O_RDWR | O_NOCTTY);
    } else {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      target = fds[1];
      other = fds[0];
    }
    EXPECT_GE(target, 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(target, STDOUT_FILENO);
    const bool result = enable_color();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(target);
    close(other);
    return result;
  }

 private:
  static std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    set(name, v ? v->c_str() : nullptr);
  }

  std::optional<std::string> term_ = get("TERM"), no_color_ = get("NO_COLOR");
};

TEST_F(EnableColor, NeedsTerminalTermAndNoNoColor) {
  EXPECT_TRUE(check(true, "xterm", nullptr));
  EXPECT_FALSE(check(false, "xterm", nullptr));
  EXPECT_FALSE(check(true, "xterm", ""));
  EXPECT_FALSE(check(true, nullptr, nullptr));
  EXPECT_FALSE(check(true, "dumb", nullptr));
}

TEST(ExpandStyleMarks, StyledAndPlain) {
  struct Case {
    std::string in, styled, plain;
  };
  const Case cases[] = {
      {u(U"\uF8F0a\uF8F3"), "\x1b[1ma\x1b[0m", "a"},
      {u(U"\uF8F1dim\uF8F3 \uF8F2warn\uF8F3"), "\x1b[2mdim\x1b[0m \x1b[33mwarn\x1b[0m", "dim warn"},
      {"ring\x07", "ring\\u{0007}", "ring\\u{0007}"},
      // An escape in the text itself never reaches the terminal.
      {"\x1b[31mx", "\\u{001B}[31mx", "\\u{001B}[31mx"},
      // Other private-use characters of the mark block are not marks.
      {u(U"\uF8F4"), "\\u{F8F4}", "\\u{F8F4}"},
      {u(U"한글\t\n\uF8F0"), u(U"한글\t\n") + "\x1b[1m", u(U"한글\t\n")},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_style_marks(c.in, true), c.styled) << c.in;
    EXPECT_EQ(expand_style_marks(c.in, false), c.plain) << c.in;
  }
}

TEST(StyleMarks, MarkedTextCannotCarryMarksOfItsOwn) {
  EXPECT_EQ(mark_dim(u(U"a\uF8F1b")), u(U"\uF8F1a") + "\\u{F8F1}b" + u(U"\uF8F3"));
  EXPECT_EQ(mark_bold("x\x1b"), u(U"\uF8F0x") + "\\u{001B}" + u(U"\uF8F3"));
  EXPECT_EQ(expand_style_marks(mark_yellow("warn"), true), "\x1b[33mwarn\x1b[0m");
  EXPECT_EQ(expand_style_marks(mark_with(kDim, ""), false), "");
}

TEST(SafeText, ReductionsAppendWhatTheirTargetMayCarry) {
  struct Case {
    void (*push)(std::string&, std::string_view);
    std::string in, out;
  };
  const Case cases[] = {
      {push_name_safe, "ab-1.x_@", "ab-1.x_@"},
      {push_name_safe, u(U"가나다 a/b"), "____a_b"},
      {push_name_safe, "kim+dev", "kim_dev"},
      {push_query_safe, u(U"0.9.8-beta+1 (x64)/é"), "0.9.8-beta+1x64"},
      {push_title_safe, u(U"a\tb\u0085c\u007f"), "a b c "},
      {push_title_safe, u(U"제목 ok"), u(U"제목 ok")},
  };
  for (const Case& c : cases) {
    std::string out = ">";
    c.push(out, c.in);
    EXPECT_EQ(out, ">" + c.out) << c.in;
  }
}

TEST(TableSteps, CellsFittedToTheirColumnsAndRules) {
  const std::vector<std::string> cells = {"abcdef", "x"};
  EXPECT_EQ(fit_cells_to_widths(cells, {3, 5, 4}, 0, 3),
            (std::vector<std::string>{"ab…", "x    ", "    "}));
  EXPECT_EQ(fit_cells_to_widths(cells, {3, 5, 4}, 1, 2), std::vector<std::string>{"x    "});
  EXPECT_EQ(collect_rules({0, 3}), (std::vector<std::string>{"", "---"}));
}

}  // namespace
}  // namespace orvo::text
