/*
 * Checks that started work runs, joined or detached, and that a refused start comes back as an
 * error. The refusal is tried in the child process of a death test, so the lowered thread limit
 * does not reach the other tests.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/thread_limit.h"

namespace orvo {
namespace {

TEST(StartThread, RunsTheWorkWithItsArgumentsAndJoinsWhenItGoes) {
  std::string seen;
  {
    Result<Thread> t = start_thread(
        "검사", [&seen](std::string a, int b) { seen = a + std::to_string(b); }, "x", 7);
    ASSERT_TRUE(t) << t.error().render();
    EXPECT_TRUE(t->joinable());
  }
  // The Thread went at the brace above, and its join orders the write to seen before this read.
  EXPECT_EQ(seen, "x7");

  // Shared, so the flag lives until both the test and the detached thread have let go of it.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  Result<void> detached = start_detached("검사", [ran] {
    ran->store(true);
    ran->notify_all();
  });
  ASSERT_TRUE(detached);
  // Returns at once if the store came first, so a notification sent before the wait does no harm.
  ran->wait(false);
}

// Exits 0 when a refused start is an Error naming the thread, the work
// never ran, and a start succeeds again once the system allows one.
[[noreturn]] void refused_then_allowed() {
  using testing_support::child_check;
  child_check(testing_support::take_own_account() && testing_support::allow_threads(0),
              "no account of its own or no limit");
  std::atomic<bool> ran{false};
  Result<Thread> t = start_thread("검색 작업", [&ran] { ran = true; });
  child_check(!t, "a thread started past the limit");
  child_check(t.error().render() ==
                  "검색 작업: 새 스레드를 시작하지 못했습니다: Resource temporarily unavailable",
              t.error().render());
  Result<void> d = start_detached("이름 찾기", [&ran] { ran = true; });
  child_check(!d && d.error().message() == "이름 찾기", "a detached start past the limit");
  // One flag serves both refused starts, so this covers the joined and the detached form.
  child_check(!ran, "the refused work ran");

  child_check(testing_support::allow_threads(1), "the limit did not go up");
  Result<Thread> again = start_thread("검색 작업", [&ran] { ran = true; });
  child_check(again.has_value(), again ? "" : again.error().render());
  again->join();
  child_check(ran, "the allowed work did not run");
  // Leaves without running destructors or exit handlers, with the status the parent test expects.
  std::_Exit(0);
}

TEST(StartThreadDeathTest, ARefusalIsAnErrorThatNamesTheThread) {
  EXPECT_EXIT(refused_then_allowed(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo
