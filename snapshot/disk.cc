/*
 * Wraps POSIX file calls so that failures come back as values: an error with path and reason, an
 * empty optional, or a zero age. Descriptors and folder handles are closed before returning,
 * except the one open_source hands to its caller. The error number is taken before close, which
 * may overwrite errno.
 */
#include "snapshot/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace snapshot::disk {

Error os_error(std::string_view path, int err) {
  return Error(std::string(path) + ": " + std::strerror(err));
}

bool is_regular(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::string> read_whole(const std::string& path, uint64_t limit, bool no_follow) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
  if (fd < 0) return fail(os_error(path, errno));
  std::string out;
  char buf[65536];
  int err = 0;
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // Checked before appending, so `out` stays within the limit. A file of exactly `limit` bytes
    // passes; one byte more ends in EFBIG and the part already read is dropped.
    if (out.size() + static_cast<uint64_t>(n) > limit) {
      err = EFBIG;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (err) return fail(os_error(path, err));
  return out;
}

std::optional<std::vector<std::string>> list_names(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

std::chrono::nanoseconds age_of(const std::string& path,
                                std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // A clock set back or a future time stamp would otherwise give a negative age.
  if (written > now) return {};
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - written);
}

// Opens first and checks the type on the descriptor, so the answer concerns the very file that
// will be read, even if the path changes meanwhile. O_NONBLOCK keeps the open from waiting for a
// pipe's writer, and O_NOCTTY keeps a terminal from becoming the controlling one; fstat then
// refuses both.
Result<int> open_source(const std::string& path) {
  // The file may have been swapped since the scan saw it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return fail(os_error(path, errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return fail(os_error(path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(Error(path + ": 일반 파일이 아님"));
  }
  return fd;
}

}  // namespace snapshot::disk
