// The DevTools connection to a browser this process started: two pipes that
// no other process holds. Each message is one JSON text ended by a NUL byte;
// the browser reads commands on its descriptor 3 and writes replies and
// events on its descriptor 4.
//   PipeConn(to, from)           takes this process's ends: the one the
//                                browser reads and the one it writes
//   send_message(conn, t, by)    t and its NUL, whole, by the deadline
//   read_message(conn, by)       the next whole message, without its NUL
// Both are bounded: a message of more than 64 MiB is refused as it arrives
// (its bytes are never held past that), and neither waits past its deadline
// ("브라우저와 주고받지 못했다: Connection timed out"). The browser going away
// reads "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"; a message that is
// not UTF-8 "브라우저 응답이 UTF-8 이 아니다". After any failure the
// connection is broken: it gives that failure again at once, and its owner
// lets the browser go.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fd.h"

namespace browser::cdp {

using Deadline = std::chrono::steady_clock::time_point;

// The largest message accepted (exactly this much is still read).
inline constexpr uint64_t kMaxMessageBytes = uint64_t{64} << 20;

class PipeConn {
 public:
  PipeConn() = default;
  PipeConn(fdio::Fd to_browser, fdio::Fd from_browser);

  bool broken() const { return broken_.has_value(); }
  // Whether the browser has let go of its end: what it wrote is all there is.
  bool browser_gone() const;
  // Marks the connection broken with `why`, unless it already is (or, with
  // `over_time_out`, is broken by a deadline only); gives the failure it holds.
  std::unexpected<Error> break_with(Error why, bool over_time_out = false);
  // The failure the connection is broken with.
  std::unexpected<Error> failure() const { return std::unexpected(*broken_); }
  // True when the last failure was a deadline that passed.
  bool timed_out() const { return timed_out_; }

 private:
  friend Result<void> send_message(PipeConn&, std::string_view, Deadline);
  friend Result<std::string> read_message(PipeConn&, Deadline);
  // After a read or write that moved nothing (failing with `err`): waits
  // for fd to be ready, or breaks the connection on a failure or the deadline.
  Result<void> after_short_step(int fd, short events, int err, Deadline deadline);

  fdio::Fd to_;
  fdio::Fd from_;
  std::string held_;    // bytes read past the last whole message
  size_t scanned_ = 0;  // bytes of held_ known to hold no NUL
  std::optional<Error> broken_;
  bool timed_out_ = false;
};

Result<void> send_message(PipeConn& conn, std::string_view text, Deadline deadline);
Result<std::string> read_message(PipeConn& conn, Deadline deadline);

}  // namespace browser::cdp
