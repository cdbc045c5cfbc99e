#include "os/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "testing/process.h"
#include "testing/thread_limit.h"

namespace orvo::os {
namespace {

TEST(LooksMangledByPipe, Cases) {
  const struct {
    const char* text;
    bool mangled;
  } cases[] = {
      {"??? ???", true},
      {"?", false},
      {"a ??", false},
      {"??? ab", true},  // 3 marks, 5 visible
      {"??? abcdefghij", false},
      {"??? 가", false},  // a Hangul letter survived: not mangled
      {"", false},
      {"? ? ?\t\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_mangled_by_pipe(c.text), c.mangled) << c.text;
}

TEST(FlushTerminalInput, RedirectedInputIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  EXPECT_FALSE(flush_terminal_input(fds[0]));
  char buf[4] = {};
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 3);
  close(fds[0]);
  close(fds[1]);
}

TEST(FlushTerminalInput, DiscardsTypedAheadInput) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_FALSE(flush_terminal_input(slave));
  ASSERT_EQ(write(master, "typed\n", 6), 6);
  int waiting = 0;
  for (int i = 0; i < 200 && waiting == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ioctl(slave, FIONREAD, &waiting);
  }
  EXPECT_TRUE(flush_terminal_input(slave));
  ioctl(slave, FIONREAD, &waiting);
  EXPECT_EQ(waiting, 0);
  close(slave);
  close(master);
}

// In a child process: two registrations, then the signal. Only the first
// closure runs (the second is refused), and the process still ends by the
// signal.
void register_twice_and_signal(const std::string& log, int sig) {
  const Result<void> first = on_console_close([log] {
    FILE* f = fopen(log.c_str(), "a");
    fputs("first", f);
    fclose(f);
  });
  const Result<void> second = on_console_close([log] {
    FILE* f = fopen(log.c_str(), "a");
    fputs("second", f);
    fclose(f);
  });
  if (!first || second) _exit(3);
  alarm(10);  // a hook that swallowed the signal ends by SIGALRM instead
  kill(getpid(), sig);
  for (;;) pause();
}

TEST(OnConsoleCloseDeathTest, FirstClosureRunsThenTheSignalEndsTheProcess) {
  for (int sig : {SIGHUP, SIGTERM}) {
    testing_support::TempDir dir;
    const std::string log = dir.file("log");
    EXPECT_EXIT(register_twice_and_signal(log, sig), ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(testing_support::read_file(log), "first");
  }
}

TEST(OnConsoleCloseDeathTest, AClosureThatHangsDoesNotKeepTheProcessAlive) {
  EXPECT_EXIT(
      {
        if (!on_console_close([] {
              for (;;) pause();
            }))
          _exit(3);
        alarm(20);
        kill(getpid(), SIGTERM);
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// With no thread for the hook, the registration is refused with the reason
// and the signal does what it did before: the process goes on until then.
TEST(OnConsoleCloseDeathTest, NoThreadForTheHookLeavesTheSignalAsItWas) {
  EXPECT_EXIT(
      {
        using testing_support::child_check;
        child_check(testing_support::take_own_account() && testing_support::allow_threads(0),
                    "no limit");
        const Result<void> hooked = on_console_close([] { _exit(3); });
        child_check(!hooked && hooked.error().render() ==
                                   "터미널 닫힘 처리: 새 스레드를 시작하지 못했습니다: "
                                   "Resource temporarily unavailable",
                    hooked ? "hooked" : hooked.error().render());
        kill(getpid(), SIGTERM);
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace orvo::os
