/*
 * Writes files only their owner may use, narrows existing ones and puts mode bits into access-list
 * text. A write leaves the mode to replace_file; narrowing goes through an open descriptor where
 * the file can be opened, so the object inspected is the one changed. Narrowing refuses links,
 * while the reading functions follow them.
 */
#include "os/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/folders.h"
#include "os/replace_file.h"

namespace orvo::os {
namespace {

std::unexpected<Error> os_error(const std::string& path, int err) {
  return fail(path + ": " + std::strerror(err));
}

// Takes the three bits of one class: 5 gives "FRFX", and 0 gives an empty string, which mode_dacl
// leaves out.
std::string rights(unsigned bits) {
  if (bits == 7) return "FA";
  std::string out;
  if (bits & 4) out += "FR";
  if (bits & 2) out += "FW";
  if (bits & 1) out += "FX";
  return out;
}

}  // namespace

Result<void> write_private_file(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  // A bare name has no folder to make, and a slash at position 0 means the root folder, which is
  // there already.
  if (slash != std::string::npos && slash > 0) ORVO_TRY(make_folders(path.substr(0, slash)));
  return with_context(replace_file(path, bytes, 0600), path);
}

Result<void> restrict_to_owner(const std::string& path) {
  struct stat st {};
  // O_NOFOLLOW makes a link fail with ELOOP instead of narrowing its target; O_NONBLOCK keeps a
  // FIFO without a writer from blocking the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    // The error number is kept in err because close may change errno.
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
  // Mode 0640 splits into 6, 4 and 0: FRFW for the owner, FR for the group and no entry for
  // others.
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
