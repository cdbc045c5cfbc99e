#include "web/proxy/relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/thread.h"
#include "web/net/socket.h"

namespace browser::proxy {
namespace {

constexpr size_t kRelayBlock = 8192;
// How long a client may take to end its side once the target has ended.
constexpr std::chrono::seconds kClientLinger{1};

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

// Copies until the source ends; with `request`, only what belongs to it is
// written and the rest is read and dropped.
void copy(int from, int to, size_t block, RequestEnd* request) {
  std::vector<char> buf(block);
  bool is_socket = true;
  bool writing = true;
  while (true) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    size_t keep = static_cast<size_t>(n);
    if (request) keep = request->take(std::string_view(buf.data(), keep));
    if (writing && keep > 0) writing = write_whole(to, buf.data(), keep, is_socket);
    if (!writing && !request) return;
  }
}

// Both sockets shut: whatever either direction waits for ends now.
void cut(int client, int target) {
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(target, SHUT_RDWR);
}

void relay_both(int client, int target, RequestEnd* request, std::chrono::milliseconds stall) {
  web::net::set_send_timeout(target, stall);
  std::mutex mu;
  std::condition_variable changed;
  bool client_ended = false;
  auto up = orvo::start_thread("프록시 중계", [&] {
    copy(client, target, kRelayBlock, request);
    cut(client, target);
    std::lock_guard lock(mu);
    client_ended = true;
    changed.notify_all();
  });
  if (!up) return;
  copy(target, client, kRelayBlock, nullptr);
  ::shutdown(client, SHUT_WR);
  {
    std::unique_lock lock(mu);
    if (!changed.wait_for(lock, kClientLinger, [&] { return client_ended; })) cut(client, target);
  }
  up->join();
}

}  // namespace

void copy_stream(int from, int to, size_t block) {
  copy(from, to, block, nullptr);
}

void relay(int client, int target, std::chrono::milliseconds stall) {
  relay_both(client, target, nullptr, stall);
}

void relay(int client, int target, RequestEnd& request, std::chrono::milliseconds stall) {
  relay_both(client, target, &request, stall);
}

}  // namespace browser::proxy
