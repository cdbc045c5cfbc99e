#include "os/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace orvo::os {

void hold_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one (the lower ones are open by now);
    // as a standard descriptor it is inherited like the others.
    const int held =
        open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC);
    if (held < 0) continue;
    if (held == fd) {
      fcntl(fd, F_SETFD, 0);
    } else {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace orvo::os
