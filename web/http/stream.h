// The byte stream one exchange runs over, and the socket that bounds every
// read and write by the exchange's deadline: before each operation the
// socket's time-out is set to the time left (at least a millisecond, so an
// operation after the deadline fails at once instead of waiting).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "web/net/socket.h"

namespace web::http {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct IoError {
  enum class Kind {
    TimedOut,       // a time-out, or nothing ready in time
    UnexpectedEof,  // the stream ended where more was due (also a TLS close without alert)
    Other,
  };
  Kind kind = Kind::Other;
  std::string text;  // the system's or the TLS library's own text
};

template <class T>
using IoResult = std::expected<T, IoError>;

class NetStream {
 public:
  virtual ~NetStream() = default;
  // Some bytes into buf; 0 at the end of the stream.
  virtual IoResult<size_t> read(char* buf, size_t size) = 0;
  // Some of the bytes; at least one.
  virtual IoResult<size_t> write(const char* data, size_t size) = 0;
  virtual IoResult<void> flush() = 0;

  IoResult<void> write_all(std::string_view bytes);
};

class TimedSocket final : public NetStream {
 public:
  TimedSocket(net::Socket socket, Deadline deadline)
      : socket_(std::move(socket)), deadline_(deadline) {}
  IoResult<size_t> read(char* buf, size_t size) override;
  IoResult<size_t> write(const char* data, size_t size) override;
  IoResult<void> flush() override { return {}; }

 private:
  std::chrono::microseconds left() const;
  net::Socket socket_;
  Deadline deadline_;
};

// An IoError from an errno value of a socket call.
IoError io_error_from_errno(int err);

}  // namespace web::http
