/*
 * Gathers a descriptor's bytes in pieces until end of file or until the limit is passed; the path
 * form wraps this with open and close.
 */
#include "os/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvo::os {

std::optional<std::string> read_small_fd(int fd, size_t limit) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    // out.size() never exceeds limit, so the subtraction cannot wrap.
    if (static_cast<size_t>(n) > limit - out.size()) {
      errno = EFBIG;
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> read_small_file(const std::string& path, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto out = read_small_fd(fd, limit);
  // close may change errno, which the caller reads after a failure.
  const int err = errno;
  close(fd);
  errno = err;
  return out;
}

}  // namespace orvo::os
