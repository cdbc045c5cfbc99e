/*
 * Loops over write until the view is empty, dropping what each call took and retrying after an
 * interrupting signal.
 */
#include "remote/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace fdio {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace fdio
