/*
 * Carries signals from the handler to ordinary callbacks through a pipe. on_signal writes one
 * byte, wait_for_signals reads it on a detached thread and runs the matching callbacks from the
 * registry. The thread and pipe are set up by the first watch_signal and kept from then on, while
 * handlers come and go with their watches. One mutex guards the registry.
 */
#include "tui/term/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "base/thread.h"

namespace tui::term {
namespace {

struct Watch {
  int signo;
  std::function<void()> callback;
};

struct Registry {
  std::mutex mu;
  std::map<int, Watch> watches;           // by id
  std::map<int, struct sigaction> prior;  // by signal, while handled here
  int next_id = 1;
  int wake_fd = -1;  // write end of the pipe, -1 until set up
};

Registry& registry() {
  static Registry r;
  return r;
}

// Written once before the first handler is installed; read by the handler.
std::atomic<int> handler_fd{-1};

void on_signal(int signo) {
  // write may change errno, and the interrupted code may be about to read it.
  const int saved = errno;
  const auto b = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = write(handler_fd.load(), &b, 1);
  errno = saved;
}

void wait_for_signals(int read_fd) {
  for (;;) {
    unsigned char signo = 0;
    const ssize_t n = read(read_fd, &signo, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    Registry& r = registry();
    // Held while the callbacks run. This is what makes unwatch_signal wait for a running callback,
    // and why a callback that called back into the registry would deadlock.
    std::lock_guard lock(r.mu);
    for (auto& [id, w] : r.watches)
      if (w.signo == signo) w.callback();
  }
}

Result<> start_thread(Registry& r) {
  if (r.wake_fd >= 0) return {};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return fail(Error(std::strerror(errno)).context("신호를 받을 준비를 하지 못했습니다"));
  // A full pipe drops the signal rather than blocking the handler.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  if (Result<void> started = orvo::start_detached("신호 받기", wait_for_signals, fds[0]);
      !started) {
    close(fds[0]);
    close(fds[1]);
    return fail(std::move(started.error()).context("신호를 받을 준비를 하지 못했습니다"));
  }
  // Set only after the thread has started, so a failed attempt leaves -1 and the next call tries
  // again.
  r.wake_fd = fds[1];
  handler_fd.store(fds[1]);
  return {};
}

}  // namespace

Result<int> watch_signal(int signo, std::function<void()> callback) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  ORVO_TRY(start_thread(r));
  // Installed once per signal. A second sigaction would return on_signal as the earlier handling,
  // and the original could not be put back.
  if (!r.prior.contains(signo)) {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Restarts many interrupted system calls, but not poll(2), which still fails with EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction before = {};
    if (sigaction(signo, &action, &before) != 0)
      return fail(Error(std::strerror(errno)).context("신호 처리기를 두지 못했습니다"));
    r.prior[signo] = before;
  }
  const int id = r.next_id++;
  r.watches[id] = Watch{signo, std::move(callback)};
  return id;
}

void unwatch_signal(int id) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  const auto it = r.watches.find(id);
  if (it == r.watches.end()) return;
  const int signo = it->second.signo;
  r.watches.erase(it);
  // Another watch on the same signal still needs the handler, so it stays.
  for (const auto& [other, w] : r.watches)
    if (w.signo == signo) return;
  sigaction(signo, &r.prior[signo], nullptr);
  r.prior.erase(signo);
}

}  // namespace tui::term
