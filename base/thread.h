// Every thread of the program starts here. The system may refuse a thread
// (a limit on processes or memory); the refusal comes back as an Error, so
// only the job that wanted the thread fails and the program goes on.
//   Result<Thread> t = start_thread("검색", [] { ... });   joined when it goes
//   Result<void> r = start_detached("작업", fn, args...);  runs on its own
// tools/check_thread_starts (run by ./dev test) fails on any other start.
#pragma once

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/error.h"

namespace orvo {

// A started thread, joined when it goes unless detached or joined before.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&&) noexcept = default;

  bool joinable() const { return t_.joinable(); }
  void join() { t_.join(); }
  void detach() { t_.detach(); }
  std::thread::id id() const { return t_.get_id(); }

 private:
  explicit Thread(std::jthread t) : t_(std::move(t)) {}
  template <class F, class... Args>
  friend Result<Thread> start_thread(std::string_view what, F&& f, Args&&... args);
  std::jthread t_;
};

// The error of a refused thread: what it was for, and the system's reason.
Error thread_refused(std::string_view what, const std::system_error& e);

template <class F, class... Args>
Result<Thread> start_thread(std::string_view what, F&& f, Args&&... args) {
  try {
    return Thread(std::jthread(std::forward<F>(f), std::forward<Args>(args)...));
  } catch (const std::system_error& e) {
    return std::unexpected(thread_refused(what, e));
  }
}

template <class F, class... Args>
Result<void> start_detached(std::string_view what, F&& f, Args&&... args) {
  Result<Thread> t = start_thread(what, std::forward<F>(f), std::forward<Args>(args)...);
  if (!t) return std::unexpected(std::move(t.error()));
  t->detach();
  return {};
}

}  // namespace orvo
