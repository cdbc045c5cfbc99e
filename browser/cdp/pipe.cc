#include "browser/cdp/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/utf8.h"
#include "os/program.h"

namespace browser::cdp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadStep = size_t{64} << 10;

Error exchange_failed(std::string_view reason) {
  return Error("브라우저와 주고받지 못했다: " + std::string(reason));
}

void make_nonblocking(int fd) {
  if (fd < 0) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Waits for `events` on fd until the deadline: 1 when ready, 0 when the
// deadline passed, -1 (errno set) when the wait failed.
int wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    if (n > 0) return 1;
    if (n < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

PipeConn::PipeConn(fdio::Fd to_browser, fdio::Fd from_browser)
    : to_(std::move(to_browser)), from_(std::move(from_browser)) {
  make_nonblocking(to_.get());
  make_nonblocking(from_.get());
}

bool PipeConn::browser_gone() const {
  if (!from_.valid()) return true;
  pollfd p{from_.get(), POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Result<void> PipeConn::after_short_step(int fd, short events, int err, Deadline deadline) {
  if (err == EINTR) return {};
  if (err != EAGAIN && err != EWOULDBLOCK) return break_with(exchange_failed(std::strerror(err)));
  const int ready = wait_for(fd, events, deadline);
  if (ready > 0) return {};
  if (ready < 0) return break_with(exchange_failed(std::strerror(errno)));
  timed_out_ = true;
  return break_with(exchange_failed(std::strerror(ETIMEDOUT)));
}

std::unexpected<Error> PipeConn::break_with(Error why, bool over_time_out) {
  if (!broken_ || (over_time_out && timed_out_)) broken_ = std::move(why);
  return failure();
}

Result<void> send_message(PipeConn& conn, std::string_view text, Deadline deadline) {
  if (conn.broken()) return conn.failure();
  std::string bytes(text);
  bytes += '\0';
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = orvo::os::write_quietly(conn.to_.get(), rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    const int err = n < 0 ? errno : EAGAIN;
    ORVO_TRY(conn.after_short_step(conn.to_.get(), POLLOUT, err, deadline));
  }
  return {};
}

Result<std::string> read_message(PipeConn& conn, Deadline deadline) {
  if (conn.broken()) return conn.failure();
  std::string& held = conn.held_;
  for (;;) {
    const size_t nul = held.find('\0', conn.scanned_);
    if (nul != std::string::npos) {
      std::string message = held.substr(0, nul);
      held.erase(0, nul + 1);
      conn.scanned_ = 0;
      if (message.size() > kMaxMessageBytes)
        return conn.break_with(Error("브라우저 응답이 너무 크다"));
      if (!utf8::is_valid(message))
        return conn.break_with(Error("브라우저 응답이 UTF-8 이 아니다"));
      return message;
    }
    conn.scanned_ = held.size();
    if (held.size() > kMaxMessageBytes) return conn.break_with(Error("브라우저 응답이 너무 크다"));

    const size_t at = held.size();
    held.resize(at + kReadStep);
    const ssize_t n = ::read(conn.from_.get(), held.data() + at, kReadStep);
    const int err = errno;
    held.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) continue;
    if (n == 0) return conn.break_with(exchange_failed("연결이 도중에 끊겼다"));
    ORVO_TRY(conn.after_short_step(conn.from_.get(), POLLIN, err, deadline));
  }
}

}  // namespace browser::cdp
