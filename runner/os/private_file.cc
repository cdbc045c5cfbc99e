#include "runner/os/private_file.h"

#include "remote/fdio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "runner/os/folders.h"

namespace orvo::os {
namespace {

std::unexpected<Error> os_error(const std::string& path, int err) {
  return fail(path + ": " + std::strerror(err));
}

// The folder part of a path ("" when it has none, "/" for a file at the root).
std::string parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Flushes a folder's entries (the rename) to the disk; a folder that cannot
// be opened or flushed is passed over, the content itself is already there.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The unique part of a private write's temporary file: the writer's process
// id, "-", 16 hexadecimal digits.
std::string temp_unique() {
  return std::to_string(getpid()) + "-" + unique_token().substr(0, 16);
}

// Deletes temporary files of earlier writes of `path` whose writer process is
// gone (it ended between creating and moving them). A live writer's file,
// this process's own included, is left alone.
void remove_stale_temporaries(const std::string& path, const std::string& folder) {
  // The file name of the temporary up to its unique part: "session." for
  // session.json.
  std::string head = private_temp_path(path, "");
  head.erase(0, head.rfind('/') + 1);
  head.resize(head.size() - 4);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(head) || !name.ends_with(".tmp")) continue;
    name = name.substr(head.size(), name.size() - head.size() - 4);
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != 16 ||
        name.find_first_not_of("0123456789abcdef", dash + 1) != std::string_view::npos)
      continue;
    int pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
    if (ec != std::errc() || end != name.data() + dash || pid <= 0) continue;
    if (kill(pid, 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

std::string rights(unsigned bits) {
  if (bits == 7) return "FA";
  std::string out;
  if (bits & 4) out += "FR";
  if (bits & 2) out += "FW";
  if (bits & 1) out += "FX";
  return out;
}

}  // namespace

std::string private_temp_path(std::string_view path, std::string_view unique) {
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  std::string_view stem = path;
  if (dot != std::string_view::npos && dot > name_at) stem = path.substr(0, dot);
  std::string out(stem);
  out += '.';
  out += unique;
  out += ".tmp";
  return out;
}

Result<void> write_private_file(const std::string& path, std::string_view bytes) {
  const std::string folder = parent_of(path);
  if (!folder.empty()) TRY(make_folders(folder));

  remove_stale_temporaries(path, folder);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    tmp = private_temp_path(path, temp_unique());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return os_error(tmp, errno);

  // The mode asked for at creation passes through the umask; set it exactly.
  int err = fchmod(fd, 0600) != 0 ? errno : 0;
  if (!err) err = fdio::write_all(fd, bytes);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    unlink(tmp.c_str());
    return os_error(path, err);
  }
  sync_folder(folder);
  return {};
}

Result<void> restrict_to_owner(const std::string& path) {
  struct stat st {};
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    int err = fstat(fd, &st) != 0 ? errno : 0;
    if (!err && fchmod(fd, S_ISDIR(st.st_mode) ? 0700 : 0600) != 0) err = errno;
    close(fd);
    if (err) return os_error(path, err);
    return {};
  }
  // A file its owner cannot read (mode 0200, say) is still the owner's to
  // narrow; only a link is refused.
  if (errno != EACCES) return os_error(path, errno);
  if (lstat(path.c_str(), &st) != 0) return os_error(path, errno);
  if (S_ISLNK(st.st_mode)) return os_error(path, ELOOP);
  if (chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) != 0) return os_error(path, errno);
  return {};
}

std::optional<unsigned> read_file_mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 0777;
}

std::string mode_dacl(unsigned mode, unsigned uid) {
  std::string out = "D:P";
  const std::string owner = rights((mode >> 6) & 7);
  const std::string group = rights((mode >> 3) & 7);
  const std::string others = rights(mode & 7);
  if (!owner.empty()) out += "(A;;" + owner + ";;;S-1-22-1-" + std::to_string(uid) + ")";
  if (!group.empty()) out += "(A;;" + group + ";;;BU)";
  if (!others.empty()) out += "(A;;" + others + ";;;WD)";
  return out;
}

std::optional<std::string> read_file_dacl(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return mode_dacl(st.st_mode & 0777, st.st_uid);
}

std::string owner_only_sddl(std::string_view user_sid) {
  return "D:P(A;;FA;;;" + std::string(user_sid) + ")(A;;FA;;;SY)";
}

bool file_grants_others(const std::string& path) {
  const auto mode = read_file_mode(path);
  return mode && (*mode & 077) != 0;
}

}  // namespace orvo::os
