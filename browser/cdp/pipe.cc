/*
 * Carries NUL-ended messages over two non-blocking pipes, with poll doing the waiting so that a
 * deadline can bound it. Sending writes until the whole message is out; reading looks in held_ for
 * a finished message first and asks read_more for bytes only when there is none. Both hand a step
 * that moved nothing to after_short_step, which chooses between trying again, timing out and
 * breaking the connection. Both check broken_ first, so after a break neither touches its pipe.
 */
#include "browser/cdp/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/utf8.h"
#include "os/program.h"

namespace browser::cdp {
namespace {

using Clock = std::chrono::steady_clock;

// held_ grows by at most this much between two size checks, so it stays within kMaxMessageBytes
// plus one step.
constexpr size_t kReadStep = size_t{64} << 10;
// How much of a dropped message is kept to read its number from.
constexpr size_t kHeadBytes = 64;

Error exchange_failed(std::string_view reason) {
  return Error("브라우저와 주고받지 못했다: " + std::string(reason));
}

// With O_NONBLOCK a full or empty pipe answers EAGAIN instead of holding the thread, which the
// deadlines depend on.
void make_nonblocking(int fd) {
  if (fd < 0) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Waits for `events` on fd until the deadline: 1 when ready, 0 when the
// deadline passed, -1 (errno set) when the wait failed.
int wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would report the deadline before
    // it came.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    pollfd p{fd, events, 0};
    // Slices of at most 60 s keep the value within an int. After an idle slice or a signal the
    // loop measures the time left again.
    const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    if (n > 0) return 1;
    if (n < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

std::optional<uint64_t> head_id(std::string_view message) {
  std::string_view head = message.substr(0, kHeadBytes);
  // Skips blanks, then the token; the blanks stay skipped even when the token is not there.
  const auto take = [&](std::string_view token) {
    while (!head.empty() && std::string_view(" \t\r\n").find(head.front()) != std::string::npos)
      head.remove_prefix(1);
    if (!head.starts_with(token)) return false;
    head.remove_prefix(token.size());
    return true;
  };
  // The try for "-" also skips the blanks before the number, which from_chars would not accept.
  if (!take("{") || !take("\"id\"") || !take(":") || take("-")) return std::nullopt;
  uint64_t id = 0;
  const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), id);
  if (ec != std::errc()) return std::nullopt;
  head.remove_prefix(static_cast<size_t>(end - head.data()));
  // The number must be seen to end: 1.5 stops at its '.', and digits cut off at kHeadBytes have
  // nothing after them, so neither gives an id.
  if (!take(",") && !take("}")) return std::nullopt;
  return id;
}

namespace {

Message dropped(Error why, std::string_view head) {
  return Message{"", std::move(why), head_id(head)};
}

Error too_big() {
  return Error("브라우저 응답이 너무 크다");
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
  // The zero timeout only looks. A hang-up shows even while unread bytes remain in the pipe.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Result<void> PipeConn::after_short_step(int fd, short events, int err, Deadline deadline) {
  if (err == EINTR) return {};
  if (err != EAGAIN && err != EWOULDBLOCK) return break_with(exchange_failed(std::strerror(err)));
  const int ready = wait_for(fd, events, deadline);
  if (ready > 0) return {};
  if (ready < 0) return break_with(exchange_failed(std::strerror(errno)));
  timed_out_ = true;
  return std::unexpected(exchange_failed(std::strerror(ETIMEDOUT)));
}

Result<void> PipeConn::read_more(Deadline deadline) {
  for (;;) {
    const size_t at = held_.size();
    held_.resize(at + kReadStep);
    const ssize_t n = ::read(from_.get(), held_.data() + at, kReadStep);
    const int err = errno;
    // Cuts off the room that read did not fill; a failed read leaves held_ as it was.
    held_.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) return {};
    if (n == 0) return break_with(exchange_failed("연결이 도중에 끊겼다"));
    ORVO_TRY(after_short_step(from_.get(), POLLIN, err, deadline));
  }
}

std::unexpected<Error> PipeConn::break_with(Error why) {
  if (!broken_) broken_ = std::move(why);
  return failure();
}

Result<void> send_message(PipeConn& conn, std::string_view text, Deadline deadline) {
  if (conn.broken()) return conn.failure();
  conn.timed_out_ = false;
  std::string bytes(text);
  bytes += '\0';
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = orvo::os::write_quietly(conn.to_.get(), rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // A write that moved nothing without failing is treated as a full pipe.
    const int err = n < 0 ? errno : EAGAIN;
    if (auto ready = conn.after_short_step(conn.to_.get(), POLLOUT, err, deadline); !ready) {
      // Half a message would run into the next one: the stream is lost.
      if (rest.size() < bytes.size()) return conn.break_with(ready.error());
      // Nothing of this message went out, so after a timeout here the connection can still send.
      return ready;
    }
  }
  return {};
}

Result<Message> read_message(PipeConn& conn, Deadline deadline) {
  if (conn.broken()) return conn.failure();
  conn.timed_out_ = false;
  std::string& held = conn.held_;
  for (;;) {
    if (conn.skipping_) {
      const size_t nul = held.find('\0');
      if (nul == std::string::npos) {
        held.clear();
      } else {
        held.erase(0, nul + 1);
        conn.skipping_ = false;
        continue;
      }
    } else {
      // Starts where the last search stopped: 64 MiB takes at least 1024 reads, and each would
      // otherwise search all the earlier bytes again.
      const size_t nul = held.find('\0', conn.scanned_);
      if (nul != std::string::npos) {
        Message message;
        message.text = held.substr(0, nul);
        held.erase(0, nul + 1);
        conn.scanned_ = 0;
        // Reached when one read brings both the bytes over the limit and the NUL; the message has
        // already left held, so no skip is needed.
        if (message.text.size() > kMaxMessageBytes) return dropped(too_big(), message.text);
        if (!utf8::is_valid(message.text))
          return dropped(Error("브라우저 응답이 UTF-8 이 아니다"), message.text);
        return message;
      }
      conn.scanned_ = held.size();
      if (held.size() > kMaxMessageBytes) {
        // Its note goes now; the rest of it is skipped as it comes.
        Message note = dropped(too_big(), held);
        held.clear();
        conn.scanned_ = 0;
        conn.skipping_ = true;
        return note;
      }
    }
    ORVO_TRY(conn.read_more(deadline));
  }
}

}  // namespace browser::cdp
