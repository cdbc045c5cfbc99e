/*
 * Opens a WebSocket over TCP, sends masked frames and joins received fragments into one text.
 * ws_connect makes the socket, wraps it in a WsConn and runs the HTTP upgrade through it;
 * send_frame and read_message then work on that connection. Received bytes pass through one buffer
 * shared by read_line and read_exact, so bytes that arrive right behind the headers are still
 * there for the first frame. An error in the middle of a frame leaves the stream between frame
 * boundaries, where a further read would take payload for a header.
 */
#include "browser/cdp/ws.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/base64.h"
#include "base/utf8.h"
#include "browser/cdp/tcp.h"

namespace browser::cdp {
namespace {

std::unexpected<Error> exchange_failed(std::string_view reason) {
  return fail("브라우저와 주고받지 못했다: " + std::string(reason));
}

std::string errno_text(int err) {
  // A socket time-out shows as "try again"; name it for what it is.
  if (err == EAGAIN || err == EWOULDBLOCK) err = ETIMEDOUT;
  return std::strerror(err);
}

uint64_t xorshift64(uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// The time in nanoseconds since the epoch mixed with the process id; never 0,
// which xorshift would keep for ever.
uint64_t fresh_seed() {
  constexpr uint64_t kBeforeEpoch = 0x9E3779B97F4A7C15ULL;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const uint64_t time = ns >= 0 ? static_cast<uint64_t>(ns) : kBeforeEpoch;
  // The process id goes into the upper half, so two processes that read the same time still get
  // different seeds.
  const uint64_t seed = time ^ (static_cast<uint64_t>(getpid()) << 32);
  return seed != 0 ? seed : kBeforeEpoch;
}

std::string handshake_key() {
  uint64_t state = fresh_seed();
  std::string raw(16, '\0');
  // Each step gives its low byte; the 16 bytes become 24 base64 characters.
  for (char& c : raw) {
    state = xorshift64(state);
    c = static_cast<char>(state & 0xFF);
  }
  return codecs::base64_encode(raw);
}

// Splits the time into whole seconds and the microseconds left over: 1.5 s gives tv_sec 1 and
// tv_usec 500000.
void set_timeout(int fd, int option, std::chrono::nanoseconds timeout) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  if (us > 0 && tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  (void)setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// A frame's payload is read this much at first, then as much again as came.
constexpr size_t kFirstStep = size_t{64} << 10;

// Most significant byte first: 01 2C gives 1 << 8 | 0x2C = 300. n may be at most 8, or the first
// bytes are shifted out.
uint64_t read_be(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// The source is left with -1 in both places, so its destructor closes nothing. The buffer goes
// along because its unread bytes have already left the socket.
WsConn::WsConn(WsConn&& other) noexcept
    : read_fd_(std::exchange(other.read_fd_, -1)),
      write_fd_(std::exchange(other.write_fd_, -1)),
      buf_(other.buf_),
      pos_(other.pos_),
      len_(other.len_) {}

WsConn& WsConn::operator=(WsConn&& other) noexcept {
  if (this != &other) {
    // The old descriptors must go before they are overwritten, or they would leak; the self-check
    // above keeps an object from closing its own.
    release();
    read_fd_ = std::exchange(other.read_fd_, -1);
    write_fd_ = std::exchange(other.write_fd_, -1);
    buf_ = other.buf_;
    pos_ = other.pos_;
    len_ = other.len_;
  }
  return *this;
}

WsConn::~WsConn() {
  release();
}

void WsConn::release() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
  // With -1 in place a second call closes nothing, so a number the system has since given to
  // another file is not closed by mistake.
  read_fd_ = write_fd_ = -1;
}

void WsConn::set_read_timeout(std::chrono::nanoseconds timeout) {
  set_timeout(read_fd_, SO_RCVTIMEO, timeout);
}

// Overwrites the buffer from its start, so it may be called only when pos_ == len_. Returns 0 at
// the end of the stream and leaves the buffer empty.
Result<size_t> WsConn::fill() {
  for (;;) {
    const ssize_t n = recv(read_fd_, buf_.data(), buf_.size(), 0);
    if (n >= 0) {
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      return len_;
    }
    if (errno != EINTR) return exchange_failed(errno_text(errno));
  }
}

// Empties the buffer first, then chooses by what is left. With 100 bytes held and 10000 wanted,
// 9900 remain and are received directly; once fewer than 8192 remain, the buffer is filled again.
// An end of stream before n bytes is an error, and n of 0 does not touch the socket.
Result<void> WsConn::read_exact(char* out, size_t n) {
  while (n > 0) {
    if (pos_ == len_) {
      // A large remainder goes straight to its place, past the buffer.
      if (n >= buf_.size()) {
        const ssize_t got = recv(read_fd_, out, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return exchange_failed(errno_text(errno));
        if (got == 0) return exchange_failed("연결이 도중에 끊겼다");
        out += got;
        n -= static_cast<size_t>(got);
        continue;
      }
      if (ORVO_TRY(fill()) == 0) return exchange_failed("연결이 도중에 끊겼다");
    }
    const size_t take = std::min(n, len_ - pos_);
    std::memcpy(out, buf_.data() + pos_, take);
    pos_ += take;
    out += take;
    n -= take;
  }
  return {};
}

Result<std::string> WsConn::read_line() {
  std::string line;
  for (;;) {
    // The end of the stream is no error here: the caller gets what came so far, and an empty
    // string only when nothing did.
    if (pos_ == len_ && ORVO_TRY(fill()) == 0) return line;
    const char* start = buf_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
    // Takes the line feed too, but nothing after it; the rest stays for the next read.
    const size_t take = nl ? static_cast<size_t>(nl - start) + 1 : len_ - pos_;
    line.append(start, take);
    pos_ += take;
    if (nl) return line;
  }
}

Result<void> WsConn::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an EPIPE error instead of a SIGPIPE that would end the process.
    const ssize_t n = send(write_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return exchange_failed(errno_text(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<WsConn> ws_connect(std::string_view address, std::chrono::nanoseconds timeout) {
  const auto parts = split_ws_address(address);
  if (!parts) return fail("ws:// 주소가 아니다");
  const auto where = split_host_port(parts->authority);
  if (!where) return fail("브라우저에 붙지 못했다: 주소에 포트가 없다: " + parts->authority);
  // Rounded up to whole milliseconds, with 1 as the least: 1.2 ms becomes 2 and 0 becomes 1.
  const auto connect_limit =
      std::max(std::chrono::ceil<std::chrono::milliseconds>(timeout), std::chrono::milliseconds(1));
  const auto fd = tcp_connect(*where, connect_limit, HostForm::AnyName);
  if (!fd) return fail("브라우저에 붙지 못했다: " + fd.error());
  set_timeout(*fd, SO_RCVTIMEO, timeout);
  set_timeout(*fd, SO_SNDTIMEO, timeout);
  const int one = 1;
  (void)setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // WsConn closes both of its descriptors, so it needs two numbers for the one socket. The options
  // set above belong to the socket and hold for both.
  const int write_fd = fcntl(*fd, F_DUPFD_CLOEXEC, 0);
  if (write_fd < 0) {
    // Kept first, since close may change errno.
    const int err = errno;
    close(*fd);
    return exchange_failed(errno_text(err));
  }
  // From here conn owns both descriptors, and every early return closes them.
  WsConn conn(*fd, write_fd);
  ORVO_TRY(conn.write_all("GET /" + parts->path + " HTTP/1.1\r\nHost: " + parts->authority +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                          handshake_key() + "\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  const std::string status = ORVO_TRY(conn.read_line());
  if (!utf8::is_valid(status)) return exchange_failed("답의 첫 줄이 UTF-8 이 아니다");
  // The spaces on both sides matter: "HTTP/1.1 1010 X" does not match. An empty status line, from
  // a peer that hung up, is refused here as well.
  if (status.find(" 101 ") == std::string::npos)
    return fail("브라우저가 연결을 받지 않았다: " + std::string(utf8::trim(status)));
  for (;;) {
    const std::string line = ORVO_TRY(conn.read_line());
    if (line.empty() || line == "\r\n") break;
  }
  return conn;
}

Result<void> send_frame(WsConn& conn, Opcode opcode, std::string_view payload) {
  std::string frame;
  // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask.
  frame.reserve(payload.size() + 14);
  frame += static_cast<char>(0x80 | static_cast<uint8_t>(opcode));
  const uint64_t n = payload.size();
  // Up to 125 the length sits in the second byte itself; above that a code of 126 or 127 announces
  // 2 or 8 length bytes, high byte first. A payload of 300 gives FE 01 2C.
  if (n <= 125) {
    frame += static_cast<char>(0x80 | n);
  } else {
    const int bytes = n <= 0xFFFF ? 2 : 8;
    frame += static_cast<char>(0x80 | (bytes == 2 ? 126 : 127));
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
      frame += static_cast<char>((n >> shift) & 0xFF);
  }
  const auto key = static_cast<uint32_t>(xorshift64(fresh_seed()));
  unsigned char mask[4];
  for (int i = 0; i < 4; ++i) mask[i] = static_cast<unsigned char>(key >> (24 - 8 * i));
  frame.append(reinterpret_cast<const char*>(mask), 4);
  const size_t start = frame.size();
  frame += payload;
  // Only the payload is masked, and the mask index counts from its first byte, not from the start
  // of the frame.
  for (size_t i = start; i < frame.size(); ++i)
    frame[i] ^= static_cast<char>(mask[(i - start) % 4]);
  return conn.write_all(frame);
}

Result<std::string> read_message(WsConn& conn) {
  // Lives across turns of the loop, so fragments collect here while control frames between them
  // leave it alone.
  std::string message;
  for (;;) {
    unsigned char head[2];
    ORVO_TRY(conn.read_exact(reinterpret_cast<char*>(head), 2));
    const bool fin = head[0] & 0x80;
    const auto opcode = static_cast<Opcode>(head[0] & 0x0F);
    const bool masked = head[1] & 0x80;
    uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
      const size_t width = length == 126 ? 2 : 8;
      unsigned char ext[8];
      ORVO_TRY(conn.read_exact(reinterpret_cast<char*>(ext), width));
      length = read_be(ext, width);
    }
    if (length > kMaxFrameBytes) return fail("브라우저 응답이 너무 크다");
    unsigned char mask[4] = {};
    if (masked) ORVO_TRY(conn.read_exact(reinterpret_cast<char*>(mask), 4));
    // The payload grows as it arrives: a peer that announces a large frame
    // and sends nothing makes us hold nothing like its size.
    std::string payload;
    while (payload.size() < length) {
      const size_t at = payload.size();
      // Steps of 64 KiB, then as much as is already held: a 200 KiB payload is read as 64, 64 and
      // 72 KiB.
      const size_t step =
          static_cast<size_t>(std::min<uint64_t>(length - at, std::max(kFirstStep, at)));
      payload.resize(at + step);
      ORVO_TRY(conn.read_exact(payload.data() + at, step));
    }
    if (masked) {
      for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= static_cast<char>(mask[i % 4]);
    }
    switch (opcode) {
      case Opcode::Ping:
        ORVO_TRY(send_frame(conn, Opcode::Pong, payload));
        continue;
      case Opcode::Pong:
        continue;
      case Opcode::Close:
        return fail("브라우저가 연결을 닫았다");
      default:
        break;
    }
    message += payload;
    if (!fin) continue;
    // Checked on the whole message, because a fragment may end in the middle of a character.
    if (!utf8::is_valid(message)) return fail("브라우저 응답이 UTF-8 이 아니다");
    return message;
  }
}

}  // namespace browser::cdp
