/*
 * Waits with poll(2) on the terminal and on a pipe that the SIGWINCH callback writes to, and
 * queues what arrives as events. All waiting goes through fill, which feeds input bytes to the
 * decoder and moves finished events into ready_; poll, read and cursor_position loop around it and
 * look only at that queue. The callback runs on another thread and touches nothing but the pipe,
 * so the queue and the decoder stay with the thread that calls the reader.
 */
#include "tui/term/events.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tui/term/ansi.h"
#include "tui/term/control.h"
#include "tui/term/signals.h"

namespace tui::term {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a lone ESC waits for the rest of a sequence. Terminals send a
// sequence in one write, so its bytes arrive together.
constexpr milliseconds kEscPause{30};

}  // namespace

int poll_wait_ms(Clock::duration left) {
  if (left < Clock::duration::zero()) return -1;
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  // The cap keeps the count within int; a longer wait just ends early, and the callers loop until
  // their own deadline.
  return static_cast<int>(std::min<milliseconds::rep>(ms, 1 << 30));
}

Result<std::unique_ptr<EventReader>> EventReader::open(int in_fd, int size_fd) {
  std::unique_ptr<EventReader> r(new EventReader(in_fd, size_fd));
  if (pipe2(r->wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    return fail(Error(std::strerror(errno)).context("터미널 입력을 읽을 준비를 하지 못했습니다"));
  // The callback copies the descriptor and not the reader, so it shares no member with the reading
  // thread.
  const int wake = r->wake_[1];
  r->watch_id_ = ORVO_TRY(watch_signal(SIGWINCH, [wake] {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(wake, &b, 1);
  }));
  return r;
}

EventReader::~EventReader() {
  // The watch goes first: once unwatch_signal returns the callback cannot run, so it never writes
  // to a closed, perhaps reused, descriptor. The -1 checks let a reader that open gave up on
  // halfway be destroyed too.
  if (watch_id_ >= 0) unwatch_signal(watch_id_);
  for (const int fd : wake_)
    if (fd >= 0) close(fd);
}

void EventReader::drain(bool paused) {
  for (;;) {
    auto e = paused ? decoder_.next_after_pause() : decoder_.next();
    if (!e) return;
    ready_.push_back(std::move(*e));
  }
}

Result<bool> EventReader::fill(Clock::duration wait, bool other) {
  if (decoder_.waiting()) {
    // Bytes that may begin a sequence wait for the rest only a short while.
    const auto left = std::max(last_input_ + kEscPause - Clock::now(), Clock::duration::zero());
    // Shortens the wait, never lengthens it: with an ESC read 10 ms ago, at most 20 ms remain even
    // if the caller set no limit.
    if (wait < Clock::duration::zero() || left < wait) wait = left;
  }
  pollfd fds[3] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {other_fd_, POLLIN, 0}};
  // The third descriptor is left out unless asked for. It is not read here, so while it stayed
  // readable, read and cursor_position would spin instead of waiting.
  const nfds_t count = other && other_fd_ >= 0 ? 3 : 2;
  const int n = ::poll(fds, count, poll_wait_ms(wait));
  if (n < 0) {
    if (errno == EINTR) return false;
    return fail(Error(std::strerror(errno)).context("터미널 입력을 기다리지 못했습니다"));
  }
  if (fds[1].revents & POLLIN) {
    char sink[64];
    // Emptied to the end, which the non-blocking pipe allows, so several signals in a row become
    // one ResizeEvent with the latest size.
    while (::read(wake_[0], sink, sizeof sink) > 0) {
    }
    const Size size = ORVO_TRY(terminal_size(size_fd_));
    ready_.push_back(ResizeEvent{size.width, size.height});
  }
  if (fds[0].revents & POLLIN) {
    char buf[4096];
    const ssize_t got = ::read(in_fd_, buf, sizeof buf);
    if (got == 0) return fail("터미널 입력이 끝났습니다");
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) return false;
      return fail(Error(std::strerror(errno)).context("터미널 입력을 읽지 못했습니다"));
    }
    decoder_.feed(std::string_view(buf, static_cast<size_t>(got)));
    last_input_ = Clock::now();
    drain(false);
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    return fail("터미널 입력이 끝났습니다");
  }
  // After fresh input last_input_ is new, so this normally fires only when the pause ran out in
  // silence; the decoder then settles what it held, such as a lone ESC.
  if (decoder_.waiting() && Clock::now() - last_input_ >= kEscPause) drain(true);
  return count == 3 && (fds[2].revents & POLLIN) != 0;
}

Result<bool> EventReader::poll(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (!ready_.empty()) return true;
    // Clamped at zero because a negative wait would mean no limit. Even a timeout of 0 looks at
    // the descriptors once.
    const bool woken = ORVO_TRY(fill(std::max(deadline - Clock::now(), Clock::duration::zero()),
                                     /*other=*/true));
    if (!ready_.empty()) return true;
    if (woken || Clock::now() >= deadline) return false;
  }
}

Result<Event> EventReader::read() {
  while (ready_.empty()) ORVO_TRY(fill(Clock::duration(-1)));
  Event e = std::move(ready_.front());
  ready_.pop_front();
  return e;
}

Result<Position> EventReader::cursor_position(int out_fd, milliseconds timeout) {
  // Answers already waiting belong to earlier questions.
  std::erase_if(ready_,
                [](const Event& e) { return std::holds_alternative<CursorPositionEvent>(e); });
  decoder_.expect_cursor_report(true);
  // Switches the decoder back on each way out, including the early error returns.
  struct Reset {
    Decoder& d;
    ~Reset() { d.expect_cursor_report(false); }
  } reset{decoder_};
  ORVO_TRY(write_all(out_fd, ansi::kQueryCursor));
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The queue is searched before the deadline is checked, so an answer decoded by the last fill
    // still counts. Only the answer is removed; keys around it keep their order.
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
      if (const auto* c = std::get_if<CursorPositionEvent>(&*it)) {
        const Position p{c->x, c->y};
        ready_.erase(it);
        return p;
      }
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return fail("터미널이 커서 위치를 알려 주지 않았습니다");
    ORVO_TRY(fill(left));
  }
}

}  // namespace tui::term
