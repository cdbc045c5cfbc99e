#include "web/proxy/relay.h"

#include <sys/socket.h>
#include <unistd.h>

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

// Reads `from` until it ends (or fails); each piece goes to `deliver`, and
// reading stops early when that says so.
template <typename Deliver>
void read_all(int from, size_t block, Deliver deliver) {
  std::vector<char> buf(block);
  while (true) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !deliver(std::string_view(buf.data(), static_cast<size_t>(n)))) return;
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

// Both sockets shut: whatever either direction waits for ends now.
void cut(int client, int target) {
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(target, SHUT_RDWR);
}

// The client's side until it ends: what it sends goes to the target (with
// `request`, only what belongs to it); once the target refuses it, it is read
// and dropped, so that the client's writes never hold up the answer still
// coming to it. Ends early when the target has taken nothing for `stall`.
void carry_up(int client, int target, RequestEnd* request, std::chrono::milliseconds stall) {
  PeerWatch watch(target, stall);
  bool writing = true;
  read_all(client, kRelayBlock, [&](std::string_view piece) {
    if (request) piece = piece.substr(0, request->take(piece));
    if (!writing || piece.empty()) return true;
    const Handed handed = send_taken(target, piece, watch);
    writing = handed == Handed::whole;
    return handed != Handed::stalled;
  });
}

void relay_both(int client, int target, RequestEnd* request, std::chrono::milliseconds stall) {
  std::mutex mu;
  std::condition_variable changed;
  bool client_ended = false;
  auto up = orvo::start_thread("프록시 중계", [&] {
    carry_up(client, target, request, stall);
    cut(client, target);
    std::lock_guard lock(mu);
    client_ended = true;
    changed.notify_all();
  });
  if (!up) return;
  if (copy(target, client, kRelayBlock)) {
    // The target has ended and all it sent is written: the client gets the
    // end behind it. Closing while the client still writes would reset the
    // connection and throw away what it has not taken yet, so the client
    // keeps being read until it ends, has taken everything, or has taken
    // nothing for `stall`.
    ::shutdown(client, SHUT_WR);
    PeerWatch watch(client, stall);
    std::unique_lock lock(mu);
    while (!client_ended && watch.look() && !watch.taken_all())
      changed.wait_for(lock, watch.pause(), [&] { return client_ended; });
  }
  cut(client, target);
  up->join();
}

}  // namespace

void copy_stream(int from, int to, size_t block) {
  copy(from, to, block);
}

void relay(int client, int target, std::chrono::milliseconds stall) {
  relay_both(client, target, nullptr, stall);
}

void relay(int client, int target, RequestEnd& request, std::chrono::milliseconds stall) {
  relay_both(client, target, &request, stall);
}

}  // namespace browser::proxy
