#include "tui/loop/panic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include "testing/thread_limit.h"

namespace tui {
namespace {

// The chat's hook for one test, taken out again at its end.
struct ChatHook {
  std::shared_ptr<PanicSlot> slot = std::make_shared<PanicSlot>();
  int restores = 0;
  ChatHook() {
    set_ui_thread();  // this test program's main thread
    install_chat_panic_hook(slot, [this] { ++restores; });
  }
  ~ChatHook() { remove_chat_panic_hook(); }
};

// A worker that throws; returns once the worker's report is done (the
// worker's body, and the last copy of `signal` with it, goes only then).
void fail_on_worker(std::string message) {
  struct Signal {
    std::promise<void> ended;
    ~Signal() { ended.set_value(); }
  };
  auto signal = std::make_shared<Signal>();
  std::future<void> done = signal->ended.get_future();
  spawn_worker([signal, message] { throw std::runtime_error(message); },
               [](const Error& e) { ADD_FAILURE() << e.render(); });
  signal.reset();
  done.wait();
}

TEST(Panic, AWorkersFailureIsKeptWithItsPlaceAndOnlyTheFirstStays) {
  ChatHook hook;
  fail_on_worker("first\x1b[2J");
  fail_on_worker("second");
  const std::optional<std::string> text = hook.slot->peek();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("panic_test.cc:"), std::string::npos) << *text;
  EXPECT_TRUE(text->ends_with("\nfirst\\u{001B}[2J")) << *text;
  EXPECT_EQ(hook.restores, 0);
  EXPECT_EQ(hook.slot->take(), text);
  EXPECT_FALSE(hook.slot->peek());
}

TEST(Panic, OnTheScreenThreadTheTerminalIsGivenBackBeforeTheReport) {
  ChatHook hook;
  testing::internal::CaptureStderr();
  report_panic({std::source_location::current(), "broken state"});
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hook.restores, 1);
  EXPECT_FALSE(hook.slot->peek());
  EXPECT_TRUE(report.starts_with("thread panicked at ")) << report;
  EXPECT_TRUE(report.ends_with("\nbroken state\n")) << report;
}

TEST(Panic, WithoutTheChatsHookTheDefaultReportIsWritten) {
  std::shared_ptr<PanicSlot> slot = std::make_shared<PanicSlot>();
  install_chat_panic_hook(slot, [] {});
  remove_chat_panic_hook();
  testing::internal::CaptureStderr();
  fail_on_worker("late");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(slot->peek());
  EXPECT_TRUE(report.ends_with("\nlate\n")) << report;
}

// Exits 0 when a worker the system refuses a thread never runs and its
// refusal is told on the calling thread, with the reason.
[[noreturn]] void worker_with_no_thread() {
  using testing_support::child_check;
  child_check(testing_support::take_own_account() && testing_support::allow_threads(0), "no limit");
  bool ran = false;
  std::optional<std::thread::id> told_on;
  std::string told;
  spawn_worker([&ran] { ran = true; },
               [&](const Error& e) {
                 told_on = std::this_thread::get_id();
                 told = e.render();
               });
  child_check(!ran, "the refused worker ran");
  child_check(told_on == std::this_thread::get_id(), "the refusal was not told here");
  child_check(
      told == "화면 작업: 새 스레드를 시작하지 못했습니다: Resource temporarily unavailable", told);
  std::_Exit(0);
}

TEST(PanicDeathTest, AWorkerWithNoThreadIsRefusedOnTheCallingThread) {
  EXPECT_EXIT(worker_with_no_thread(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tui
