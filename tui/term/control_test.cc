/*
 * Checks raw mode and the size limits against a pseudo-terminal, and the failures against a pipe.
 * Whether raw mode is on is one flag for the whole process, so a test that switches it on has to
 * switch it off again before the next one runs. The settings are read back with tcgetattr, not
 * inferred from return values.
 */
#include "tui/term/control.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "tui/term/pty_test_support.h"

namespace tui::term {
namespace {

TEST(RawMode, IsSwitchedOnAndGivenBackWhole) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  // The terminal has to start in line mode, or the check for a cleared ICANON below could pass
  // without any change.
  ASSERT_TRUE(before.c_lflag & ICANON);

  ASSERT_TRUE(enable_raw_mode(pty.slave));
  EXPECT_TRUE(is_raw_mode());
  termios raw;
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(raw.c_oflag & OPOST);

  disable_raw_mode();
  disable_raw_mode();  // a second restore changes nothing
  EXPECT_FALSE(is_raw_mode());
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(RawMode, FailsOnWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(enable_raw_mode(fds[0]));
  // The call gives up at tcgetattr, before the flag is set, so the process still counts as not
  // raw.
  EXPECT_FALSE(is_raw_mode());
  EXPECT_FALSE(terminal_size(fds[0]));
  EXPECT_FALSE(is_terminal(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

// The screen's buffers take a cell each: a terminal claiming the largest
// size there is would want hundreds of gigabytes of them.
TEST(TerminalSize, ReadsTheWindowUpToTheMostTheScreenIsDrawnIn) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_TRUE(is_terminal(pty.slave));
  struct Case {
    Size set, read;
  };
  // Width and height are limited separately: 80x65535 reads as 80x1024, while 2048x1024 passes
  // unchanged.
  for (const Case c : {Case{{132, 43}, {132, 43}}, Case{{2048, 1024}, {2048, 1024}},
                       Case{{2049, 1025}, {2048, 1024}}, Case{{65535, 65535}, {2048, 1024}},
                       Case{{80, 65535}, {80, 1024}}}) {
    pty.set_size(c.set.width, c.set.height);
    const auto size = terminal_size(pty.slave);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, c.read) << c.set.width << "x" << c.set.height;
  }
}

}  // namespace
}  // namespace tui::term
