#include "web/proxy/relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/thread.h"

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

void relay_both(int client, int target, RequestEnd* request) {
  auto up = orvo::start_thread("프록시 중계", [client, target, request] {
    copy(client, target, kRelayBlock, request);
    ::shutdown(target, SHUT_WR);
  });
  if (!up) return;
  copy(target, client, kRelayBlock, nullptr);
  ::shutdown(client, SHUT_WR);
  up->join();
}

}  // namespace

void copy_stream(int from, int to, size_t block) {
  copy(from, to, block, nullptr);
}

void relay(int client, int target) {
  relay_both(client, target, nullptr);
}

void relay(int client, int target, RequestEnd& request) {
  relay_both(client, target, &request);
}

}  // namespace browser::proxy
