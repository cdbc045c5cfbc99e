#include "web/proxy/relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/thread.h"
#include "web/proxy/peer_watch.h"

namespace browser::proxy {
namespace {

constexpr size_t kRelayBlock = 8192;
// The longest a client that has ended its side may be gone (its connection
// reset) before the relay sees it.
constexpr std::chrono::milliseconds kLongestLook{1000};

// Writes the bytes whole; false when the descriptor fails.
bool write_whole(int fd, const char* data, size_t size, bool& is_socket) {
  while (size > 0) {
    ssize_t n = is_socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
    if (n < 0 && is_socket && errno == ENOTSOCK) {
      is_socket = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// How reading a source stopped.
enum class Read {
  ended,    // the source's own end
  failed,   // a failed read: a reset, or what else cut the source off
  stopped,  // the one it was handed to said so
};

// Reads `from` until it ends (or fails); each piece goes to `deliver`, and
// reading stops early when that says so.
template <typename Deliver>
Read read_all(int from, size_t block, Deliver deliver) {
  std::vector<char> buf(block);
  while (true) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Read::ended;
    if (n < 0) return Read::failed;
    if (!deliver(std::string_view(buf.data(), static_cast<size_t>(n)))) return Read::stopped;
  }
}

// Copies until the source ends; true when it did, false when a write failed.
bool copy(int from, int to, size_t block) {
  bool is_socket = true, writing = true;
  read_all(from, block, [&](std::string_view piece) {
    writing = write_whole(to, piece.data(), piece.size(), is_socket);
    return writing;
  });
  return writing;
}

// What the two directions tell each other.
struct Sides {
  std::mutex mu;
  std::condition_variable changed;
  bool client_ended = false;      // the client's side is over: it ended, failed or was cut
  bool resetting = false;         // the client's side is to be reset
  bool target_resetting = false;  // the client reset its side: so will the target's
  bool refused = false;           // the target refuses what the client sends
  bool target_reset = false;      // a send to the target was told of the target's reset
  bool client_sent_end = false;   // the client ended its sending side and reads on
  bool handing = false;           // a piece from the client is on its way to the target
  bool down_done = false;         // the target's side is over
  std::chrono::steady_clock::time_point moved = std::chrono::steady_clock::now();
  std::chrono::milliseconds quiet;  // how long a side may be quiet after the other's end
  bool handing_down = false;        // a piece of the answer is on its way to the client
  // When the target last sent something, or the client last took it.
  std::chrono::steady_clock::time_point answered = std::chrono::steady_clock::now();
};

// A socket whose connection is to be reset: closing it resets the
// connection, and nothing is sent before that (no end of our own). Whoever
// reads from it meanwhile reads its end.
void reset_when_closed(int fd) {
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::shutdown(fd, SHUT_RD);
}

// Both sockets shut: whatever either direction waits for ends now. A side
// to be reset gets no end of ours before it. Called with `sides.mu` held.
void cut(int client, int target, const Sides& sides) {
  ::shutdown(client, sides.resetting ? SHUT_RD : SHUT_RDWR);
  ::shutdown(target, sides.target_resetting ? SHUT_RD : SHUT_RDWR);
}

// The client's side until it ends: what it sends goes to the target (with
// `request`, only what belongs to it); once the target refuses it, it is read
// and dropped, so that the client's writes never hold up the answer still
// coming to it. Ends early when the target has taken nothing for `stall`.
Read carry_up(int client, int target, RequestEnd* request, std::chrono::milliseconds stall,
              Sides& sides) {
  PeerWatch watch(target, stall);
  bool writing = true;
  return read_all(client, kRelayBlock, [&](std::string_view piece) {
    if (request) piece = piece.substr(0, request->take(piece));
    if (!writing || piece.empty()) return true;
    {
      std::lock_guard lock(sides.mu);
      sides.handing = true;
    }
    const Handed handed = send_taken(target, piece, watch);
    writing = handed == Handed::whole;
    std::lock_guard lock(sides.mu);
    sides.handing = false;
    sides.moved = std::chrono::steady_clock::now();
    sides.refused = !writing;
    sides.target_reset = sides.target_reset || handed == Handed::reset;
    sides.changed.notify_all();
    return handed != Handed::stalled;
  });
}

// How the target's side went.
enum class Down {
  ended,    // it ended, and the client's socket took all it sent
  reset,    // it was cut off (a reset), after the client's socket took all it sent
  refused,  // the client refused what it was sent, or took nothing of it for `stall`
};

// The target's side until it ends.
Down carry_down(int target, int client, std::chrono::milliseconds stall, Sides& sides) {
  PeerWatch watch(client, stall);
  bool whole = true;
  const auto handing_down = [&](bool on) {
    std::lock_guard lock(sides.mu);
    sides.answered = std::chrono::steady_clock::now();
    sides.handing_down = on;
  };
  const Read read = read_all(target, kRelayBlock, [&](std::string_view piece) {
    handing_down(true);
    whole = send_taken(client, piece, watch) == Handed::whole;
    handing_down(false);
    return whole;
  });
  if (!whole) return Down::refused;
  return read == Read::failed ? Down::reset : Down::ended;
}

// Leaves the client's side to reset the connection when closed, unless the
// client has ended; true when it is. Called with `sides.mu` held.
bool reset_client_locked(int client, Sides& sides) {
  if (sides.client_ended) return false;
  sides.resetting = true;
  reset_when_closed(client);
  return true;
}

bool reset_client(int client, Sides& sides) {
  std::lock_guard lock(sides.mu);
  return reset_client_locked(client, sides);
}

// Waits until the peer of `fd` has taken all it was sent (a reset would
// throw away what it has not), `over` holds, or it has taken nothing for
// `stall`; returns with `sides.mu` held.
std::unique_lock<std::mutex> wait_taken(int fd, std::chrono::milliseconds stall, Sides& sides,
                                        const bool& over) {
  PeerWatch watch(fd, stall);
  std::unique_lock lock(sides.mu);
  while (!over && watch.look() && !watch.taken_all()) sides.changed.wait_for(lock, watch.pause());
  return lock;
}

// After the target's reset: once the client has taken what it was sent (or
// has ended), its side is left to reset the connection when closed, unless
// the client has ended. True when it is.
bool pass_on_reset(int client, std::chrono::milliseconds stall, Sides& sides) {
  const auto lock = wait_taken(client, stall, sides, sides.client_ended);
  return reset_client_locked(client, sides);
}

// The client reset its side (a failed read): once the target has taken
// what the client sent before, the target's side is left to reset the
// connection when closed.
void pass_on_client_reset(int target, std::chrono::milliseconds stall, Sides& sides) {
  const auto lock = wait_taken(target, stall, sides, sides.down_done);
  sides.target_resetting = true;
  reset_when_closed(target);
}

// Whether the connection to `fd` is closed (a reset, or both ends done).
bool connection_closed(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

// Whether the target's side, read to an end, was in truth reset: a send to
// the target that meets the reset is told of it, and the read after that
// sees only an end. A closed connection fails a send at once, so a send
// still on its way is waited for; one that is not closed ended with the
// target's own end. Called with `sides.mu` held in `lock`.
bool reset_told_to_send(int target, std::unique_lock<std::mutex>& lock, Sides& sides) {
  if (!connection_closed(target)) return false;
  sides.changed.wait(lock, [&] { return !sides.handing; });
  return sides.target_reset;
}

// The target is cut off before its own end (it took nothing of an upload
// for `stall`, or said nothing after the client's end): once what it sent
// before has reached the client (or the client has taken nothing for
// `stall`), the client's side is left to reset the connection: an answer cut
// off before the target's end is not whole. After the target's end the
// answer is whole, and nothing is done here.
void cut_off_target(int client, int target, std::chrono::milliseconds stall, Sides& sides) {
  {
    std::unique_lock lock(sides.mu);
    if (sides.down_done || sides.client_ended || sides.resetting) return;
    sides.resetting = true;
    ::shutdown(target, SHUT_RDWR);
    sides.changed.wait(lock, [&] { return sides.down_done; });
  }
  const auto lock = wait_taken(client, stall, sides, sides.client_ended);
  reset_when_closed(client);
}

// The client ended its sending side (a half-close, or a client that has
// gone: the two look alike): the target gets the end behind all the client
// sent, and what it still answers goes on to the client. A target that says
// nothing for a moment after that end, or nothing more for `stall` once it
// has said something since (the time the client takes over what it was
// sent does not count), is cut off, and so is one whose client is gone
// (what it was sent was answered with a reset); the client's side is then
// left to reset the connection: an answer cut short never looks whole.
// Returns once the target's side is over.
void hear_out(int client, int target, std::chrono::milliseconds stall, Sides& sides) {
  std::unique_lock lock(sides.mu);
  ::shutdown(target, SHUT_WR);
  sides.client_sent_end = true;
  const auto ended = std::chrono::steady_clock::now();
  std::chrono::milliseconds pause{10};
  while (!sides.down_done) {
    const auto until =
        sides.answered > ended ? sides.answered + stall : ended + std::min(stall, sides.quiet);
    const auto now = std::chrono::steady_clock::now();
    // Time the client takes to read is not the target's silence.
    if (connection_closed(client)) {
      // Gone: nothing more reaches it.
      reset_client_locked(client, sides);
      ::shutdown(target, SHUT_RDWR);
      return;
    }
    if (now >= until && !sides.handing_down) {
      lock.unlock();
      cut_off_target(client, target, stall, sides);
      return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    sides.changed.wait_for(lock, std::min(pause, left));
    pause = std::min(pause * 2, kLongestLook);
  }
}

void relay_both(int client, int target, RequestEnd* request, std::chrono::milliseconds stall,
                std::chrono::milliseconds quiet) {
  Sides sides;
  sides.quiet = quiet;
  auto up = orvo::start_thread("프록시 중계", [&] {
    const Read read = carry_up(client, target, request, stall, sides);
    bool own = false;  // the client's own end, not a cut or reset of ours
    {
      std::lock_guard lock(sides.mu);
      own = !sides.down_done && !sides.resetting;
    }
    if (own && read == Read::failed) {
      pass_on_client_reset(target, stall, sides);
    } else if (own && read == Read::ended) {
      // The target's side ends the client's when it is over.
      hear_out(client, target, stall, sides);
      return;
    } else if (read == Read::stopped) {
      cut_off_target(client, target, stall, sides);
    }
    std::lock_guard lock(sides.mu);
    // A client that is to be reset gets no end of ours before it.
    if (sides.resetting)
      ::shutdown(target, sides.target_resetting ? SHUT_RD : SHUT_RDWR);
    else
      cut(client, target, sides);
    sides.client_ended = true;
    sides.changed.notify_all();
  });
  if (!up) return;
  Down down = carry_down(target, client, stall, sides);
  {
    std::unique_lock lock(sides.mu);
    if (down == Down::ended && reset_told_to_send(target, lock, sides)) down = Down::reset;
    sides.down_done = true;
    sides.changed.notify_all();
  }
  // A client cut off with the answer not all taken gets a reset too: an end
  // would tell it the answer was whole.
  const bool reset = (down == Down::reset && pass_on_reset(client, stall, sides)) ||
                     (down == Down::refused && reset_client(client, sides));
  std::unique_lock lock(sides.mu);
  if (reset || sides.resetting) {
    // The target is gone or cut off: what the client still sends has
    // nowhere to go.
    ::shutdown(target, sides.target_resetting ? SHUT_RD : SHUT_RDWR);
    lock.unlock();
    up->join();
    return;
  }
  if (down == Down::ended) {
    // The target has ended and all it sent is written: the client gets the
    // end behind it. A target may end its side and still read, so what the
    // client sends goes on to it until the client ends too. Closing while
    // the client still writes would reset the connection and throw away
    // what it has not taken yet, so the relay stays until the client ends,
    // or has taken nothing of the answer for `stall`, or has taken all of
    // it and either the target refuses what it sends (it is only dropped)
    // or it sends nothing: nothing at all for a moment after the target's
    // end, or nothing more for `stall` once it has sent something since.
    ::shutdown(client, SHUT_WR);
    PeerWatch watch(client, stall);
    const auto ended = std::chrono::steady_clock::now();
    while (!sides.client_ended && watch.look()) {
      auto pause = watch.pause();
      if (watch.taken_all() && !sides.handing) {
        if (sides.refused || sides.client_sent_end) break;
        const auto idle_until =
            sides.moved > ended ? sides.moved + stall : ended + std::min(stall, sides.quiet);
        const auto now = std::chrono::steady_clock::now();
        if (now >= idle_until) break;
        pause = std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(idle_until - now));
      }
      sides.changed.wait_for(lock, pause);
    }
  }
  cut(client, target, sides);
  lock.unlock();
  up->join();
}

}  // namespace

void copy_stream(int from, int to, size_t block) {
  copy(from, to, block);
}

void relay(int client, int target, std::chrono::milliseconds stall,
           std::chrono::milliseconds quiet) {
  relay_both(client, target, nullptr, stall, quiet);
}

void relay(int client, int target, RequestEnd& request, std::chrono::milliseconds stall,
           std::chrono::milliseconds quiet) {
  relay_both(client, target, &request, stall, quiet);
}

}  // namespace browser::proxy
