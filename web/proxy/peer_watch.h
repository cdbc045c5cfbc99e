// Whether the peer of a socket still takes what it is sent. What it has
// taken (acknowledged by a TCP peer, read by a local one) is what was sent
// less what still waits in the socket, so bytes that only the socket's own
// buffer took count for nothing:
//   PeerWatch watch(fd, bound): from now on; sent(n) after each send.
//   look(): false once bytes have waited for the peer for `bound` and it
//     has taken none of them (the bound runs from its last progress, or
//     from the last time nothing waited); taken_all() tells, as of that
//     look, that nothing waits; pause() is how long to sleep before the
//     next look (short at first, then longer, never past the bound).
//   send_taken(fd, bytes, watch): sends the bytes whole, waiting on the
//     peer as long as `watch` says it takes what it is sent: whole, refused
//     (reset when the send was told of the peer's reset), or stalled. Never
//     raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace browser::proxy {

class PeerWatch {
 public:
  PeerWatch(int fd, std::chrono::milliseconds bound);
  void sent(size_t n) { sent_ += static_cast<int64_t>(n); }
  bool look();
  bool taken_all() const { return taken_all_; }
  std::chrono::milliseconds pause();

 private:
  int fd_;
  std::chrono::milliseconds bound_;
  int64_t sent_ = 0;
  int64_t taken_ = 0;  // the most the peer has been seen to have taken
  std::chrono::steady_clock::time_point progress_;
  std::chrono::milliseconds pause_{1};
  bool taken_all_ = false;
};

enum class Handed { whole, refused, reset, stalled };
Handed send_taken(int fd, std::string_view bytes, PeerWatch& watch);

}  // namespace browser::proxy
