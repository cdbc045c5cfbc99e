#include "os/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvo::os {
namespace {

// Closes a descriptor keeping errno, so that the caller sees why it failed.
void close_keeping_errno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// The parts of a relative path, "." and empty parts left out; none (with
// errno) for an absolute path or one that climbs.
bool split_parts(std::string_view relative, std::vector<std::string>& parts) {
  if (relative.starts_with('/')) {
    errno = EXDEV;
    return false;
  }
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") {
      errno = EXDEV;
      return false;
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return true;
}

}  // namespace

int open_beneath_by_walk(const std::string& folder, std::string_view relative, int flags) {
  std::vector<std::string> parts;
  if (!split_parts(relative, parts)) return -1;
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  if (parts.empty()) {
    const int fd = ::openat(dir, ".", flags | O_CLOEXEC);
    close_keeping_errno(dir);
    return fd;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // With O_NOFOLLOW a link opens as itself, and O_DIRECTORY refuses it.
    const int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close_keeping_errno(dir);
    if (next < 0) return -1;
    dir = next;
  }
  const int fd = ::openat(dir, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  close_keeping_errno(dir);
  return fd;
}

bool link_on_path(const std::string& folder, std::string_view relative) {
  std::vector<std::string> parts;
  if (!split_parts(relative, parts)) return false;
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool link = false;
  for (const std::string& part : parts) {
    struct stat st {};
    if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      link = true;
      break;
    }
    if (!S_ISDIR(st.st_mode)) break;
    const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (dir < 0) return false;
  }
  if (dir >= 0) ::close(dir);
  return link;
}

int open_beneath(const std::string& folder, std::string_view relative, int flags) {
#ifdef SYS_openat2
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const std::string path = relative.empty() ? "." : std::string(relative);
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = static_cast<int>(::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how));
  close_keeping_errno(dir);
  // Kernels before 5.6 have no openat2; a filter may refuse it too.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
#endif
  return open_beneath_by_walk(folder, relative, flags);
}

}  // namespace orvo::os
