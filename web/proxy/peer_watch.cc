#include "web/proxy/peer_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "web/net/socket.h"

namespace browser::proxy {
namespace {

// The longest sleep between two looks: a bound holds to within it.
constexpr std::chrono::milliseconds kLongestPause{1000};

}  // namespace

PeerWatch::PeerWatch(int fd, std::chrono::milliseconds bound)
    : fd_(fd), bound_(bound), progress_(std::chrono::steady_clock::now()) {
  const auto waiting = web::net::untaken_bytes(fd_);
  taken_ = -static_cast<int64_t>(waiting.value_or(0));
  taken_all_ = waiting == 0;
}

bool PeerWatch::look() {
  const auto now = std::chrono::steady_clock::now();
  const auto waiting = web::net::untaken_bytes(fd_);
  // A socket that does not tell is taken at its word: each send it takes.
  const int64_t taken = waiting ? sent_ - static_cast<int64_t>(*waiting) : sent_;
  taken_all_ = waiting == 0;
  if (taken_all_ || taken > taken_) progress_ = now;
  taken_ = std::max(taken_, taken);
  return now - progress_ < bound_;
}

std::chrono::milliseconds PeerWatch::pause() {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(progress_ + bound_ -
                                                                 std::chrono::steady_clock::now());
  const auto pause = std::clamp(left, std::chrono::milliseconds(1), pause_);
  pause_ =
      std::min({pause_ * 2, kLongestPause, std::max(bound_ / 8, std::chrono::milliseconds(1))});
  return pause;
}

Handed send_taken(int fd, std::string_view bytes, PeerWatch& watch) {
  // The bound runs from now if nothing waits: a peer that had nothing to
  // take has not kept anything waiting.
  watch.look();
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      watch.sent(static_cast<size_t>(n));
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) return Handed::reset;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Handed::refused;
    if (!watch.look()) return Handed::stalled;
    // The socket may take more before it says it has room (a TCP socket
    // tells only once a good part of its buffer is free): send again after
    // the pause either way.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(watch.pause().count())) < 0 && errno != EINTR)
      return Handed::refused;
  }
  return Handed::whole;
}

}  // namespace browser::proxy
