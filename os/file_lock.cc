/*
 * Takes a whole-file flock and ties it to a descriptor that one FileLock owns at a time.
 */
#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvo::os {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // Leaves the source empty, so its destructor does not close the descriptor passed on.
    other.fd_ = -1;
  }
  return *this;
}

Result<FileLock> lock_file_exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(Error(std::strerror(errno)).context(path));
  // Owns fd from here, so the failing return below closes it too.
  FileLock lock(fd);
  // A signal can interrupt the wait; only then is flock tried again.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail(Error(std::strerror(errno)).context(path));
  }
  return lock;
}

}  // namespace orvo::os
