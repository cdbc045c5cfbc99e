// The WebSocket client (RFC 6455) that carries DevTools messages to a local
// browser: no TLS, no extensions, and every frame sent is whole and masked.
//   ws_connect(address, timeout)  opens "ws://host:port/path"; the timeout is
//                                 the socket's read and write time-out
//   send_frame(conn, op, payload) one final, masked frame
//   read_message(conn)            the next whole data message as text;
//                                 pings are answered and pongs skipped on the
//                                 way, a close frame ends the read with an error
// A received frame announcing more than 64 MiB is refused before its payload
// is read; a payload is held as it arrives, never reserved at its announced
// size. Errors carry the Korean texts the browser code shows. Dropping a
// WsConn closes the connection without a closing handshake.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace browser::cdp {

enum class Opcode : uint8_t {
  Continuation = 0,
  Text = 1,
  Binary = 2,
  Close = 8,
  Ping = 9,
  Pong = 10,
};

// The largest frame payload accepted (exactly this much is still read).
inline constexpr uint64_t kMaxFrameBytes = uint64_t{64} << 20;

class WsConn {
 public:
  WsConn(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  WsConn(WsConn&& other) noexcept;
  WsConn& operator=(WsConn&& other) noexcept;
  WsConn(const WsConn&) = delete;
  WsConn& operator=(const WsConn&) = delete;
  ~WsConn();

  // Zero means no time-out. Failures are ignored.
  void set_read_timeout(std::chrono::nanoseconds timeout);

  // Reads through the 8192-byte buffer. Errors are the system's reason.
  Result<void> read_exact(char* out, size_t n);
  // One line up to and including its line feed (or to the end of the stream).
  Result<std::string> read_line();
  Result<void> write_all(std::string_view bytes);

 private:
  Result<size_t> fill();
  void release();

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::array<char, 8192> buf_{};
  size_t pos_ = 0;
  size_t len_ = 0;
};

Result<WsConn> ws_connect(std::string_view address, std::chrono::nanoseconds timeout);
Result<void> send_frame(WsConn& conn, Opcode opcode, std::string_view payload);
Result<std::string> read_message(WsConn& conn);

}  // namespace browser::cdp
