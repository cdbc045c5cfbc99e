/*
 * Drives an EventReader through a real pseudo-terminal: each test types bytes on the master side
 * and compares the events read from the slave side in their describe form. The end of input and
 * the wake descriptor are tested with plain pipes, and poll_wait_ms with a table of durations.
 * Tests that use Reader must check its reader member first, since it stays null when open fails.
 */
#include "tui/term/events.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "tui/term/control.h"
#include "tui/term/pty_test_support.h"

namespace tui::term {
namespace {

using std::chrono::milliseconds;

struct Reader {
  test::Pty pty;
  std::unique_ptr<EventReader> reader;
  Reader() {
    // Raw, so that the terminal passes every byte on as it comes.
    termios t;
    tcgetattr(pty.slave, &t);
    cfmakeraw(&t);
    tcsetattr(pty.slave, TCSANOW, &t);
    // The slave serves both as input and as the terminal asked for its size.
    if (auto r = EventReader::open(pty.slave, pty.slave)) reader = std::move(*r);
  }
  std::string next() {
    auto e = reader->read();
    return e ? describe(*e) : "error: " + e.error().render();
  }
};

TEST(EventReader, KeysAndPastesFromTheTerminal) {
  Reader r;
  ASSERT_TRUE(r.reader);
  // Four inputs in one write: the letter a, Up with modifier parameter 5 (Ctrl), and a bracketed
  // paste holding a newline. The newline inside the paste must not turn into an Enter key.
  r.pty.type("a\x1b[1;5A\x1b[200~x\ny\x1b[201~");
  EXPECT_EQ(r.next(), "Char(a)");
  EXPECT_EQ(r.next(), "Ctrl+Up");
  EXPECT_EQ(r.next(), "Paste(\"x\\ny\")");
  auto waiting = r.reader->poll(milliseconds(0));
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(*waiting);
}

TEST(EventReader, ALoneEscIsTheEscKey) {
  Reader r;
  ASSERT_TRUE(r.reader);
  // Nothing follows the ESC, so read returns only after the pause; the next sequence must then
  // decode afresh, not join the old ESC.
  r.pty.type("\x1b");
  EXPECT_EQ(r.next(), "Esc");
  r.pty.type("\x1b[B");
  EXPECT_EQ(r.next(), "Down");
}

TEST(EventReader, ResizeArrivesAsAnEventWithTheNewSize) {
  Reader r;
  ASSERT_TRUE(r.reader);
  r.pty.set_size(100, 30);
  // The size is set before the signal, because the reader asks for it when the signal arrives. The
  // signal is sent by hand so the test does not depend on this pty being the process's controlling
  // terminal.
  ASSERT_EQ(kill(getpid(), SIGWINCH), 0);
  EXPECT_EQ(r.next(), "Resize(100x30)");
}

TEST(EventReader, CursorAnswerIsFoundAmongKeysTypedMeanwhile) {
  Reader r;
  ASSERT_TRUE(r.reader);
  std::thread terminal([&] {
    // Waits for the question before answering, since cursor_position throws away answers queued
    // before it asks.
    r.pty.read_until("\x1b[6n");
    r.pty.type("q\x1b[5;7R");
  });
  const auto pos = r.reader->cursor_position(r.pty.slave, std::chrono::seconds(30));
  terminal.join();
  ASSERT_TRUE(pos) << pos.error().render();
  // The report gives row 5, column 7, counted from 1; the Position is column first and counted
  // from 0, hence 6 and 4.
  EXPECT_EQ(*pos, (Position{6, 4}));
  EXPECT_EQ(r.next(), "Char(q)");  // the key typed before the answer is kept
}

TEST(EventReader, NoCursorAnswerIsAnError) {
  Reader r;
  ASSERT_TRUE(r.reader);
  EXPECT_FALSE(r.reader->cursor_position(r.pty.slave, milliseconds(20)));
}

TEST(EventReader, TheEndOfInputIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto reader = EventReader::open(fds[0], fds[0]);
  ASSERT_TRUE(reader);
  // With the only write end closed, the read end reports the end of input.
  close(fds[1]);
  EXPECT_FALSE((*reader)->read());
  close(fds[0]);
}

TEST(EventReader, ReadableWakeDescriptorEndsTheWaitWithoutAnEvent) {
  Reader r;
  ASSERT_TRUE(r.reader);
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  r.reader->wake_on(wake[0]);
  // Written from another thread while the reader waits, or before: either
  // way the wait ends (an hour-long wait that is not woken hangs the test).
  std::thread worker([&] { ASSERT_EQ(write(wake[1], "x", 1), 1); });
  auto first = r.reader->poll(std::chrono::hours(1));
  worker.join();
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);
  // A key typed now is still an event of its own.
  r.pty.type("k");
  EXPECT_EQ(r.next(), "Char(k)");
  close(wake[0]);
  close(wake[1]);
}

TEST(PollWait, TheTimeLeftIsRoundedUpToWholeMilliseconds) {
  using std::chrono::microseconds, std::chrono::nanoseconds;
  // The last case is 2,592,000,000 ms, more than an int holds, so it must stop at the cap.
  const struct {
    std::chrono::steady_clock::duration left;
    int want;
  } cases[] = {
      {nanoseconds(0), 0},    {nanoseconds(1), 1},     {microseconds(999), 1},
      {milliseconds(1), 1},   {microseconds(1001), 2}, {microseconds(59200), 60},
      {milliseconds(60), 60}, {nanoseconds(-1), -1},   {std::chrono::hours(24 * 30), 1 << 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(poll_wait_ms(c.left), c.want) << c.left.count() << " ns left";
}

}  // namespace
}  // namespace tui::term
