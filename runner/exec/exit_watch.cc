#include "runner/exec/exit_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace orvo::os {

std::optional<std::chrono::steady_clock::time_point> ExitWatch::ended_at() const {
  std::lock_guard lock(mu_);
  return at_;
}

void ExitWatch::note_end(std::chrono::steady_clock::time_point at) {
  std::lock_guard lock(mu_);
  if (!at_) at_ = at;
}

std::shared_ptr<ExitWatch> watch_exit(const RunningCommand& cmd) {
  auto watch = std::make_shared<ExitWatch>();
  // A descriptor of its own: the command's may be closed while this waits.
  const int fd = cmd.pidfd >= 0 ? fcntl(cmd.pidfd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return watch;
  try {
    std::thread([watch, fd] {
      pollfd p{fd, POLLIN, 0};
      int rc;
      do rc = poll(&p, 1, -1);
      while (rc < 0 && errno == EINTR);
      if (rc > 0) watch->note_end(std::chrono::steady_clock::now());
      close(fd);
    }).detach();
  } catch (const std::system_error&) {
    close(fd);
  }
  return watch;
}

}  // namespace orvo::os
