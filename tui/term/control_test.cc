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
  EXPECT_FALSE(is_raw_mode());
  EXPECT_FALSE(terminal_size(fds[0]));
  EXPECT_FALSE(is_terminal(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalSize, ReadsTheWindow) {
  test::Pty pty;
  ASSERT_TRUE(pty.ok());
  pty.set_size(132, 43);
  const auto size = terminal_size(pty.slave);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{132, 43}));
  EXPECT_TRUE(is_terminal(pty.slave));
}

}  // namespace
}  // namespace tui::term
