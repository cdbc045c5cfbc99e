#include "os/save_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "os/file_metadata.h"
#include "os/folders.h"
#include "os/replace_file.h"

namespace orvo::os {
namespace {

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes the bytes from the start of an open file, cuts it to their length
// and flushes it; 0 or the system's error.
int write_over(int fd, std::string_view bytes) {
  if (lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int err = fdio::write_all(fd, bytes)) return err;
  if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  if (fsync(fd) != 0) return errno;
  return 0;
}

// Reads a whole open file from its start.
Result<std::string> read_all(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0) return fail(std::strerror(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// An owner-only copy of the bytes, flushed: beside the file when its folder
// takes it, else in a fresh run folder. The copy's path.
Result<std::string> keep_copy(const std::string& path, std::string_view bytes) {
  // Not a temporary of replace_file's form, so no later save removes it.
  const std::string unique = "backup-" + unique_token().substr(0, 16);
  std::string copy = private_temp_path(path, unique);
  if (auto kept = replace_file(copy, bytes, 0600)) return copy;
  const std::string run = make_run_dir();
  copy = join_path(run, private_temp_path(path.substr(path.rfind('/') + 1), unique));
  ORVO_TRY(replace_file(copy, bytes, 0600));
  return copy;
}

}  // namespace

bool rename_keeps_all(const std::string& path) {
  struct stat st {
  }, folder{};
  const std::string parent = parent_of(path);
  if (lstat(path.c_str(), &st) != 0 || stat(parent.c_str(), &folder) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) return false;
  const gid_t new_group = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : getegid();
  if (st.st_gid != new_group) return false;
  if (llistxattr(path.c_str(), nullptr, 0) != 0) return false;  // some, or unknown
  return access(parent.c_str(), W_OK | X_OK) == 0;
}

Result<void> write_in_place(const std::string& path, std::string_view bytes) {
  fdio::Fd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return fail(std::strerror(errno));
  // The file as opened, not as a look before: a name changed in between
  // for another link of a file elsewhere is not written.
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
  if (st.st_nlink > 1) return fail(std::strerror(EMLINK));
  const std::string old = ORVO_TRY(read_all(fd.get()));
  const std::string copy = ORVO_TRY(keep_copy(path, old));
  if (const int err = write_over(fd.get(), bytes)) {
    if (write_over(fd.get(), old) == 0) {
      unlink(copy.c_str());
      return fail(std::strerror(err));
    }
    return fail(std::string(std::strerror(err)) + " (이전 내용은 " + copy + " 에 남겼습니다)");
  }
  unlink(copy.c_str());
  return {};
}

Result<SavedAs> save_over_at(int folder, const std::string& name, std::string_view bytes) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    ORVO_TRY(replace_file_at(folder, name, bytes, std::nullopt));
    return SavedAs::New;
  }
  if (st.st_nlink == 1) {
    // Through the folder's descriptor, so that the file is the one in that
    // folder wherever its path leads by now.
    const std::string at = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    if (!rename_keeps_all(at)) {
      ORVO_TRY(write_in_place(at, bytes));
      return SavedAs::InPlace;
    }
  }
  const FileMetadata like = ORVO_TRY(read_metadata_at(folder, name));
  ORVO_TRY(replace_file_like_at(folder, name, bytes, like));
  return st.st_nlink > 1 ? SavedAs::LinkSplit : SavedAs::Replaced;
}

}  // namespace orvo::os
