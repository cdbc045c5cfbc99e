// The DevTools connection to a browser this process started: two pipes that
// no other process holds. Each message is one JSON text ended by a NUL byte;
// the browser reads commands on its descriptor 3 and writes replies and
// events on its descriptor 4.
//   PipeConn(to, from)           takes this process's ends: the one the
//                                browser reads and the one it writes
//   send_message(conn, t, by)    t and its NUL, whole, by the deadline
//   read_message(conn, by)       the next message, without its NUL
// Both are bounded: neither waits past its deadline ("브라우저와 주고받지
// 못했다: Connection timed out"), and a message of more than 64 MiB is
// dropped as it arrives: the reader hands over its note at once and skips
// the rest of it up to its NUL, holding none of it. A message that is not
// UTF-8 is dropped the same way. A dropped message's note carries the
// number its head gives (head_id), so that it fails only the call it
// answers.
//   head_id(message)             the number a message's first 64 bytes give
//                                when it begins as the browser writes a
//                                reply: {"id":N and then ',' or '}' (blanks
//                                allowed between the tokens)
//
// A read that reaches its deadline leaves the connection as it was: what
// came of a message so far is kept for the next read. The browser going
// away ("브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"), a failed read or
// write, or a send cut short leave it broken: it gives that failure again
// at once, and its owner lets the browser go.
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

// One message from the browser: its text, or the note of one dropped.
struct Message {
  std::string text;
  std::optional<Error> dropped;  // why it was dropped; text is then empty
  std::optional<uint64_t> id;    // of a dropped one: the number its head gives
};

class PipeConn {
 public:
  PipeConn() = default;
  PipeConn(fdio::Fd to_browser, fdio::Fd from_browser);

  bool broken() const { return broken_.has_value(); }
  // Whether the browser has let go of its end: what it wrote is all there is.
  bool browser_gone() const;
  // Marks the connection broken with `why`, unless it already is; gives the
  // failure it holds.
  std::unexpected<Error> break_with(Error why);
  // The failure the connection is broken with.
  std::unexpected<Error> failure() const { return std::unexpected(*broken_); }
  // True when the last read or send ended at its deadline.
  bool timed_out() const { return timed_out_; }

 private:
  friend Result<void> send_message(PipeConn&, std::string_view, Deadline);
  friend Result<Message> read_message(PipeConn&, Deadline);
  // After a read or write that moved nothing (failing with `err`): waits
  // for fd to be ready until the deadline. A failure breaks the connection;
  // the deadline does not.
  Result<void> after_short_step(int fd, short events, int err, Deadline deadline);
  // Reads what the browser has written into held_; false at its end or a
  // failure, which break the connection.
  Result<void> read_more(Deadline deadline);

  fdio::Fd to_;
  fdio::Fd from_;
  std::string held_;       // bytes read past the last whole message
  size_t scanned_ = 0;     // bytes of held_ known to hold no NUL
  bool skipping_ = false;  // held_ begins inside a dropped message
  std::optional<Error> broken_;
  bool timed_out_ = false;
};

Result<void> send_message(PipeConn& conn, std::string_view text, Deadline deadline);
Result<Message> read_message(PipeConn& conn, Deadline deadline);
std::optional<uint64_t> head_id(std::string_view message);

}  // namespace browser::cdp
