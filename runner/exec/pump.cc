#include "runner/exec/pump.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "base/thread.h"

namespace orvo::os {
namespace {

constexpr size_t kReadBuffer = 8192;
// Reads of one pipe in a row before the others get their turn.
constexpr int kReadsPerTurn = 8;

struct Watched {
  int fd;
  std::shared_ptr<OutputCapture> capture;
  std::function<void()> on_end;
};

// Every pipe the shared thread reads, owned here.
struct Pump {
  int epfd = -1;
  std::mutex mu;
  std::unordered_map<Watched*, std::unique_ptr<Watched>> pipes;
  std::mutex start_mu;
  bool running = false;  // the shared thread started
};

void end_pipe(Pump& pump, Watched* w) {
  epoll_ctl(pump.epfd, EPOLL_CTL_DEL, w->fd, nullptr);
  close(w->fd);
  w->on_end();
  std::lock_guard lock(pump.mu);
  pump.pipes.erase(w);
}

// Reads what the pipe has now; false when it ended.
bool drain(Watched& w) {
  char buf[kReadBuffer];
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n > 0) {
      capture_output_write(*w.capture, std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void pump_loop(Pump& pump) {
  epoll_event events[64];
  for (;;) {
    const int n = epoll_wait(pump.epfd, events, 64, -1);
    if (n < 0 && errno != EINTR) return;
    for (int i = 0; i < n; ++i) {
      auto* w = static_cast<Watched*>(events[i].data.ptr);
      if (!drain(*w)) end_pipe(pump, w);
    }
  }
}

// The shared thread's state, its epfd -1 when it could not be set up; null
// while the shared thread does not run and cannot be started now.
Pump* shared_pump() {
  static Pump* const pump = [] {
    auto* p = new Pump;
    p->epfd = epoll_create1(EPOLL_CLOEXEC);
    return p;
  }();
  if (pump->epfd < 0) return nullptr;
  std::lock_guard hold(pump->start_mu);
  if (!pump->running)
    pump->running = orvo::start_detached("출력 읽기", pump_loop, std::ref(*pump)).has_value();
  return pump->running ? pump : nullptr;
}

}  // namespace

Result<void> pump_pipe(int fd, std::shared_ptr<OutputCapture> capture,
                       std::function<void()> on_end) {
  if (Pump* shared = shared_pump();
      shared && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0) {
    Pump& pump = *shared;
    auto owned = std::make_unique<Watched>(fd, std::move(capture), std::move(on_end));
    Watched* w = owned.get();
    {
      std::lock_guard lock(pump.mu);
      pump.pipes.emplace(w, std::move(owned));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = w;
    if (epoll_ctl(pump.epfd, EPOLL_CTL_ADD, fd, &ev) == 0) return {};
    {
      std::lock_guard lock(pump.mu);
      owned = std::move(pump.pipes.extract(w).mapped());
    }
    capture = std::move(owned->capture);
    on_end = std::move(owned->on_end);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  Result<void> started = orvo::start_detached(
      "출력 읽기", [fd, capture = std::move(capture), on_end = std::move(on_end)] {
        pipe_reader(*capture, fd);
        on_end();
      });
  if (!started) close(fd);
  return started;
}

}  // namespace orvo::os
