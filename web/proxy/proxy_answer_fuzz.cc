// Fuzz target: the proxy's answer to CONNECT, read from a socket as the
// tunnel reads it. Success needs a whole head whose status word is 200; no
// byte after the head's end is taken from the socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/proxy/connect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // More than the head may hold, and within what a socket buffers.
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const bool sent = size == 0 || send(fds[1], data, size, 0) == static_cast<ssize_t>(size);
  close(fds[1]);
  if (sent) {
    const auto answer = browser::proxy::read_connect_answer(fds[0], "a.test", 443);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t end = text.find("\r\n\r\n");
    if (answer && end == std::string_view::npos) __builtin_trap();
    if (answer) {
      char rest[65536];
      const ssize_t left = recv(fds[0], rest, sizeof rest, 0);
      if (left != static_cast<ssize_t>(size - end - 4)) __builtin_trap();
    }
  }
  close(fds[0]);
  return 0;
}
