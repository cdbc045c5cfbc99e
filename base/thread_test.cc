#include "base/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace orvo {
namespace {

TEST(Thread, RunsItsWorkAndIsJoinedWhenItGoes) {
  std::atomic<int> ran{0};
  {
    Result<Thread> t = start_thread(
        "test", [&](int by) { ran += by; }, 2);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->joinable());
  }
  EXPECT_EQ(ran, 2);
}

// Under a process limit the system refuses a new thread: the start gives an
// error that names what the thread was for, and the process goes on. Root is
// not held to the limit, so the child takes an account of no one first (one
// of its own, as the limit counts every process of the account).
[[noreturn]] void start_under_a_limit_of_none() {
  const uid_t nobody = 100000 + static_cast<uid_t>(getpid());
  if (getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) std::_Exit(2);
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(3);
  bool ran = false;
  Result<Thread> t = start_thread("검색", [&] { ran = true; });
  if (t) std::_Exit(4);
  const std::string text = t.error().render();
  if (text.find("검색: 새 스레드를 시작하지 못했습니다: ") != 0) std::_Exit(5);
  Result<void> d = start_detached("작업", [] {});
  if (d || d.error().message() != "작업") std::_Exit(6);
  std::_Exit(ran ? 7 : 0);
}

TEST(ThreadDeathTest, ARefusedStartIsAnErrorNotAnEnd) {
  EXPECT_EXIT(start_under_a_limit_of_none(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo
