#include "os/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <functional>

#include "base/fd.h"

namespace orvo::os {
namespace {

constexpr std::string_view kCapabilities = "security.capability";
constexpr std::string_view kSecurityPrefix = "security.";

std::unexpected<Error> system_fail(int err, std::string context) {
  return std::unexpected(Error(std::strerror(err)).context(std::move(context)));
}

// The text of the system's calls that ask for a size first and fill a
// buffer then, tried again while the answer grows in between; or the error
// number.
std::expected<std::string, int> sized_read(const std::function<ssize_t(char*, size_t)>& call) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return std::unexpected(errno);
    std::string out(static_cast<size_t>(size), '\0');
    if (size == 0) return out;
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<size_t>(got));
      return out;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
  return std::unexpected(ERANGE);
}

// The names of a "\0"-separated list.
std::vector<std::string> split_names(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const size_t end = std::min(list.find('\0'), list.size());
    if (end > 0) names.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return names;
}

// How an attribute is named to the user: the access lists by what they are.
std::string shown_attribute(std::string_view name) {
  if (name == "system.posix_acl_access" || name == "system.posix_acl_default")
    return "접근 제어 목록(ACL)";
  return "확장 속성 " + std::string(name);
}

std::string mode_text(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode & 07777);
  return buf;
}

}  // namespace

Result<FileMetadata> read_metadata_at(int folder, const std::string& name) {
  const fdio::Fd file(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return fail(std::strerror(errno));
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::strerror(EINVAL));
  FileMetadata m{st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777), {}};

  // A descriptor opened for its path takes no attribute calls of its own;
  // its name under /proc does, and it is the very file opened.
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  const auto listed =
      sized_read([&](char* buf, size_t size) { return listxattr(path.c_str(), buf, size); });
  if (!listed && listed.error() == ENOTSUP) return m;
  if (!listed) return system_fail(listed.error(), "원래 파일의 확장 속성을 읽지 못했습니다");
  for (std::string& attr : split_names(*listed)) {
    if (attr == kCapabilities) continue;
    auto value = sized_read(
        [&](char* buf, size_t size) { return getxattr(path.c_str(), attr.c_str(), buf, size); });
    // Gone since the listing: nothing to carry.
    if (!value && value.error() == ENODATA) continue;
    if (!value)
      return system_fail(value.error(),
                         "원래 파일의 " + shown_attribute(attr) + " 을 읽지 못했습니다");
    m.attributes.emplace_back(std::move(attr), std::move(*value));
  }
  return m;
}

Result<void> give_metadata(int fd, const FileMetadata& like) {
  const std::string owner_context = "새 파일에 원래의 소유자·그룹(" + std::to_string(like.owner) +
                                    ":" + std::to_string(like.group) + ")을 줄 수 없습니다";
  struct stat st {};
  if (fstat(fd, &st) != 0) return system_fail(errno, owner_context);
  if ((st.st_uid != like.owner || st.st_gid != like.group) &&
      fchown(fd, like.owner, like.group) != 0)
    return system_fail(errno, owner_context);

  // Attributes the new file has of its own (an access list inherited from
  // its folder) go; the security module's own labels stay, a new file gets
  // them from the system.
  const auto listed = sized_read([&](char* buf, size_t size) { return flistxattr(fd, buf, size); });
  const bool no_attributes = !listed && listed.error() == ENOTSUP;
  if (!listed && !no_attributes)
    return system_fail(listed.error(), "새 파일의 확장 속성을 읽지 못했습니다");
  for (const std::string& attr :
       no_attributes ? std::vector<std::string>{} : split_names(*listed)) {
    const bool kept = std::any_of(like.attributes.begin(), like.attributes.end(),
                                  [&](const auto& a) { return a.first == attr; });
    if (kept || attr.starts_with(kSecurityPrefix)) continue;
    if (fremovexattr(fd, attr.c_str()) != 0 && errno != ENODATA)
      return system_fail(errno, "새 파일에서 " + shown_attribute(attr) + " 을 지울 수 없습니다");
  }
  for (const auto& [attr, value] : like.attributes) {
    const auto has = sized_read([&, &attr = attr](char* buf, size_t size) {
      return fgetxattr(fd, attr.c_str(), buf, size);
    });
    if (has && *has == value) continue;
    if (fsetxattr(fd, attr.c_str(), value.data(), value.size(), 0) != 0)
      return system_fail(errno, "새 파일에 원래의 " + shown_attribute(attr) + " 을 줄 수 없습니다");
  }

  // Last, since a new owner takes the set-ID bits away and an access list
  // sets the permission bits of its own.
  const std::string mode_context =
      "새 파일에 원래의 권한(" + mode_text(like.mode) + ")을 줄 수 없습니다";
  if (fchmod(fd, like.mode & 07777) != 0) return system_fail(errno, mode_context);
  if (fstat(fd, &st) != 0) return system_fail(errno, mode_context);
  if (st.st_uid != like.owner || st.st_gid != like.group) {
    // Never left set-ID under another owner, whatever happens to the file.
    (void)fchmod(fd, like.mode & 0777);
    return system_fail(EPERM, owner_context);
  }
  if ((st.st_mode & 07777) != (like.mode & 07777)) return system_fail(EPERM, mode_context);
  return {};
}

}  // namespace orvo::os
