/*
 * Combines the instant a process ended with the state of its output readers into one answer,
 * guarded by mu_. note_exit supplies the instant once, and settled checks the readers when someone
 * asks, so ended_at and wait_ended follow the same rule. watch_exit adds a detached thread that
 * calls note_exit when the pidfd becomes readable.
 */
#include "runner/exec/exit_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/thread.h"

namespace orvo::os {

std::optional<ExitWatch::Clock::time_point> ExitWatch::settled() const {
  if (!exit_at_) return std::nullopt;
  // Once true, drained_ stays true, so later calls skip the check and cannot take the answer back.
  if (!drained_) {
    drained_ = wait_outputs(readers_, std::chrono::nanoseconds(0)) ||
               Clock::now() >= *exit_at_ + kOutputGrace;
  }
  if (!drained_) return std::nullopt;
  return exit_at_;
}

std::optional<ExitWatch::Clock::time_point> ExitWatch::ended_at() const {
  std::lock_guard lock(mu_);
  return settled();
}

std::optional<ExitWatch::Clock::time_point> ExitWatch::wait_ended(
    std::chrono::nanoseconds limit) const {
  const Clock::time_point deadline = Clock::now() + limit;
  std::unique_lock lock(mu_);
  for (;;) {
    if (auto at = settled()) return at;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    if (!exit_at_) {
      // note_exit wakes this wait, and the next round turns to the output.
      exited_.wait_until(lock, deadline);
      continue;
    }
    // The readers are waited for without the lock: they never take it, and
    // an ended_at meanwhile must not wait behind this.
    const Clock::time_point until = std::min(deadline, *exit_at_ + kOutputGrace);
    lock.unlock();
    wait_outputs(readers_, until - now);
    lock.lock();
  }
}

void ExitWatch::note_exit(Clock::time_point at) {
  {
    std::lock_guard lock(mu_);
    if (exit_at_) return;
    exit_at_ = at;
  }
  exited_.notify_all();
}

std::shared_ptr<ExitWatch> watch_exit(const RunningCommand& cmd) {
  auto watch = std::make_shared<ExitWatch>(cmd.readers);
  // A descriptor of its own: the command's may be closed while this waits.
  const int fd = cmd.pidfd >= 0 ? fcntl(cmd.pidfd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return watch;
  Result<void> started = orvo::start_detached("명령의 끝 지켜보기", [watch, fd] {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do rc = poll(&p, 1, -1);
    while (rc < 0 && errno == EINTR);
    if (rc > 0) watch->note_exit(ExitWatch::Clock::now());
    close(fd);
  });
  // The thread closes fd itself, so only a failed start leaves that to this line.
  if (!started) close(fd);
  return watch;
}

}  // namespace orvo::os
