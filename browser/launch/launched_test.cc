/*
 * Follows one forked child from unknown to noted to killed but unreaped, checking what
 * was_launched says along the way.
 */
#include "browser/launch/launched.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/process.h"

namespace browser::launch {
namespace {

TEST(Launched, KnowsTheBrowsersStartedHereWhileTheyRun) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_FALSE(was_launched(child));
  note_launched(child);
  EXPECT_TRUE(was_launched(child));
  EXPECT_FALSE(was_launched(getpid()));
  bool listed = false;
  for (const Launched& b : launched_browsers()) listed = listed || b.pid == child;
  EXPECT_TRUE(listed);

  // Ended, it is no browser of ours any more, even before it is reaped.
  kill(child, SIGKILL);
  siginfo_t info{};
  // WNOWAIT waits for the death yet leaves the zombie in /proc, so the answer must come from its
  // state; reaping here would remove the entry and bypass that check.
  waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  EXPECT_FALSE(was_launched(child));
  waitpid(child, nullptr, 0);

  note_launched(testing_support::gone_pid());
  EXPECT_FALSE(was_launched(testing_support::gone_pid()));
}

}  // namespace
}  // namespace browser::launch
