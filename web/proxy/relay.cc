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

}  // namespace

void copy_stream(int from, int to, size_t block) {
  std::vector<char> buf(block);
  bool is_socket = true;
  while (true) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (!write_whole(to, buf.data(), static_cast<size_t>(n), is_socket)) return;
  }
}

void relay(int client, int target) {
  Result<orvo::Thread> up = orvo::start_thread("중계", [client, target] {
    copy_stream(client, target, kRelayBlock);
    ::shutdown(target, SHUT_WR);
  });
  // Without the second direction the connection ends here, in both.
  if (!up) return;
  copy_stream(target, client, kRelayBlock);
  ::shutdown(client, SHUT_WR);
  up->join();
}

}  // namespace browser::proxy
