/*
 * Checks the terminal-facing helpers without a real screen. The width probe gets scripted cursor
 * answers and a writer that collects bytes, the interactive test passes plain values, and the
 * restore test works on a pseudo-terminal whose other end shows what was written.
 */
#include <gtest/gtest.h>

#include <deque>

#include "tui/loop/interactive.h"
#include "tui/loop/restore.h"
#include "tui/loop/width_probe.h"
#include "tui/term/control.h"
#include "tui/term/pty_test_support.h"

namespace tui {
namespace {

TEST(WidthProbe, TwoColumnsForTheDotMeanWideAmbiguousCharacters) {
  struct Case {
    std::optional<uint16_t> after;  // the column after "·"; none: no answer
    bool write_fails;
    bool wide;
  };
  // The dot starts at column 5, so 7 means it took two columns and 6 means one. No movement, no
  // answer or a failed write all count as not wide.
  const Case cases[] = {{7, false, true},
                        {6, false, false},
                        {5, false, false},
                        {std::nullopt, false, false},
                        {7, true, false}};
  for (const Case& c : cases) {
    // The probe asks for the position twice: the first answer is the place before the dot, the
    // second the place after it.
    std::deque<Result<term::Position>> answers = {term::Position{5, 3}};
    answers.push_back(c.after ? Result<term::Position>(term::Position{*c.after, 3})
                              : fail("답이 없습니다"));
    std::string written;
    const bool wide = probe_ambiguous_width({[&] {
                                               Result<term::Position> a = answers.front();
                                               answers.pop_front();
                                               return a;
                                             },
                                             [&](std::string_view b) -> Result<> {
                                               if (c.write_fails) return fail("쓰지 못했습니다");
                                               written += b;
                                               return {};
                                             }});
    EXPECT_EQ(wide, c.wide);
    if (c.after) {
      // The dot, then the cursor back at column 6, row 4 (1-based).
      EXPECT_EQ(written, c.write_fails ? "" : "\u00b7\x1b[4;6H");
    }
  }
}

TEST(Interactive, BothHandlesTerminalsAndTermNotDumb) {
  EXPECT_TRUE(interactive_with(true, true, "xterm-256color"));
  EXPECT_TRUE(interactive_with(true, true, std::nullopt));
  // Only the exact word "dumb" rules a terminal out, not a name that begins with it.
  EXPECT_TRUE(interactive_with(true, true, "dumb2"));
  EXPECT_FALSE(interactive_with(true, true, "dumb"));
  EXPECT_FALSE(interactive_with(false, true, "xterm"));
  EXPECT_FALSE(interactive_with(true, false, "xterm"));
}

TEST(RestoreTerminal, GivesTitleScreenCursorAndSettingsBack) {
  term::test::Pty pty;
  ASSERT_TRUE(pty.ok());
  // Raw mode comes first so that the restore has settings to undo.
  ASSERT_TRUE(term::enable_raw_mode(pty.slave));
  restore_terminal_on(pty.slave);
  EXPECT_FALSE(term::is_raw_mode());
  termios now{};
  ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_iflag & ICRNL);
  // The exact string also fixes the order: title back, bracketed paste off, alternate screen left,
  // cursor shown.
  EXPECT_EQ(pty.read_until("\x1b[?25h"), "\x1b[23;0t\x1b[?2004l\x1b[?1049l\x1b[?25h");
}

}  // namespace
}  // namespace tui
