/*
 * Starts the tunnel command with pipes on its input and output, reads its one-line verdict and, on
 * OK, hands the same pipes on as a NetStream. A single deadline covers the wait for the verdict
 * and the later reads and writes. TunnelChild owns the process and moves into the TunnelStream on
 * success, so dropping whichever holds it ends the command.
 */
#include "web/http/tunnel.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "os/jobs.h"
#include "os/program.h"
#include "web/net/socket.h"

namespace web::http {
namespace {

constexpr size_t kMaxAnswerLine = 4096;

// Waits until the descriptor is ready for `events` or the deadline passes.
IoResult<void> wait_ready(int fd, short events, Deadline deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, events, 0};
    // A past deadline is clamped to 0, which still polls once, so data already waiting is
    // delivered; a negative value would make poll wait without end.
    const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    // Also reached on hang-up or error events; the read or write that follows then reports the end
    // or the failure.
    if (n > 0) return {};
    if (n == 0) return std::unexpected(IoError{IoError::Kind::TimedOut, "time-out"});
    if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
  }
}

// The started tunnel command: stopped with everything it started, and
// reaped, when it goes.
class TunnelChild {
 public:
  explicit TunnelChild(orvo::os::Child child) : child_(std::move(child)) {}
  TunnelChild(const TunnelChild&) = delete;
  TunnelChild& operator=(const TunnelChild&) = delete;
  ~TunnelChild() {
    // The kill has to come before the reap, as a reaped pid may be given to another process.
    // child_ itself is destroyed afterwards.
    orvo::os::kill_child_tree(child_.pid);
    (void)orvo::os::reap(child_.pid);
  }
  int in() const { return child_.in.get(); }
  int out() const { return child_.out.get(); }

 private:
  orvo::os::Child child_;
};

// The connection over the child's pipes.
class TunnelStream final : public NetStream {
 public:
  TunnelStream(std::unique_ptr<TunnelChild> child, Deadline deadline)
      : child_(std::move(child)), deadline_(deadline) {}

  IoResult<size_t> read(char* buf, size_t size) override {
    while (true) {
      ORVO_TRY(wait_ready(child_->out(), POLLIN, deadline_));
      const ssize_t n = ::read(child_->out(), buf, size);
      if (n >= 0) return static_cast<size_t>(n);
      // A signal, or a descriptor that turned out not to be ready, leads back to waiting with the
      // time left worked out anew.
      if (errno != EINTR && errno != EAGAIN) return std::unexpected(io_error_from_errno(errno));
    }
  }
  IoResult<size_t> write(const char* data, size_t size) override {
    while (true) {
      ORVO_TRY(wait_ready(child_->in(), POLLOUT, deadline_));
      const ssize_t n = orvo::os::write_quietly(child_->in(), data, size);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) return std::unexpected(IoError{IoError::Kind::Other, "nothing was written"});
      if (errno != EINTR && errno != EAGAIN) return std::unexpected(io_error_from_errno(errno));
    }
  }
  IoResult<void> flush() override { return {}; }

 private:
  std::unique_ptr<TunnelChild> child_;
  Deadline deadline_;
};

enum class LineEnd { Line, Closed, TimedOut };

// The answer line, read one byte at a time so that nothing after it is taken
// from the connection.
LineEnd read_answer(int fd, Deadline deadline, std::string& line) {
  while (true) {
    if (!wait_ready(fd, POLLIN, deadline)) return LineEnd::TimedOut;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // An end before the newline counts as no answer, even when the bytes so far were a whole "OK".
    if (n <= 0) return LineEnd::Closed;
    if (c == '\n') return LineEnd::Line;
    // The newline is tested first, so a line of exactly 4096 bytes passes, and a 4097th byte other
    // than the newline ends the attempt.
    if (line.size() == kMaxAnswerLine) return LineEnd::Closed;
    line += c;
  }
}

}  // namespace

Result<Connection> TunnelConnector::connect(std::string_view, std::string_view host, uint16_t port,
                                            Deadline deadline) {
  return tunnel_via_container(*this, host, port, deadline);
}

Result<Connection> tunnel_via_container(const TunnelConnector& tunnel, std::string_view host,
                                        uint16_t port, Deadline deadline) {
  if (tunnel.command.empty()) return fail("터널 명령이 비었다");
  orvo::os::Program program{.path = tunnel.command.front(),
                            .args = {tunnel.command.begin() + 1, tunnel.command.end()},
                            .in = orvo::os::Stream::Pipe,
                            .out = orvo::os::Stream::Pipe,
                            .err = orvo::os::Stream::Null};
  // For command {"sh", "t"}, host a.test, port 80 and last_arg "via", the program sh gets the
  // arguments t, a.test, 80 and via.
  program.args.emplace_back(host);
  program.args.push_back(std::to_string(port));
  if (tunnel.last_arg) program.args.push_back(*tunnel.last_arg);
  auto started = orvo::os::start(program);
  if (!started)
    return fail("프록시 컨테이너를 부르지 못했다: " + net::system_error_text(started.error()));
  if (!started->out.valid()) return fail("터널 출력이 없다");
  if (!started->in.valid()) return fail("터널 입력이 없다");
  auto child = std::make_unique<TunnelChild>(std::move(*started));

  // Every failure below drops the child, which stops and reaps it.
  std::string line;
  switch (read_answer(child->out(), deadline, line)) {
    case LineEnd::TimedOut:
      return fail("연결하는 동안 시간이 다 됐다");
    case LineEnd::Closed:
      // A command that closes its output just as the deadline passes is reported as out of time,
      // not as silent.
      if (Clock::now() >= deadline) return fail("연결하는 동안 시간이 다 됐다");
      return fail("프록시 컨테이너가 답하지 않았다");
    case LineEnd::Line:
      break;
  }
  // The reason may end up in an error message, so invalid UTF-8 is repaired before the line is
  // compared or quoted.
  const std::string answer = utf8::make_valid(line);
  const std::string_view trimmed = utf8::trim(answer);
  if (trimmed == "OK")
    return Connection{std::make_unique<TunnelStream>(std::move(child), deadline), false};
  // "ERR " with nothing after it has lost its blank to the trimming.
  if (trimmed == "ERR") return fail(std::string());
  // Skips the four bytes of the prefix: "ERR no" fails with "no".
  if (trimmed.starts_with("ERR ")) return fail(std::string(trimmed.substr(4)));
  return fail("프록시 컨테이너의 답을 읽지 못했다");
}

}  // namespace web::http
