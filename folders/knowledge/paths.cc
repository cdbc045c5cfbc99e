#include "folders/knowledge/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/sha256.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "folders/knowledge/layout.h"
#include "os/file_metadata.h"
#include "remote/shell/text_lists.h"
#include "remote/texts/secret_names.h"

namespace orvo::filesync {
namespace {

using fdio::Fd;

Error system_error(int err) {
  return Error(std::strerror(err));
}

bool is_link_at(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The segments of a relative path; an absolute path, or an empty, "." or
// ".." segment, is refused.
Result<std::vector<std::string>> segments_of(std::string_view path) {
  if (path.empty() || path.front() == '/') return fail(unwritable_path(path));
  std::vector<std::string> out;
  for (std::string_view s : remote::collect_split(path, '/')) {
    if (s.empty() || s == "." || s == "..") return fail(unwritable_path(path));
    out.emplace_back(s);
  }
  return out;
}

// The folder holding the path's last segment, opened segment by segment
// without following a link, and that last segment. With `create` missing
// folders are made on the way.
struct Parent {
  Fd dir;
  std::string name;
};

// A system failure also leaves its errno in `err_out` when given.
Result<Parent> open_parent(const std::string& root, std::string_view path, bool create,
                           int* err_out = nullptr) {
  std::vector<std::string> segments = ORVO_TRY(segments_of(path));
  const auto system_failure = [&](int err, const std::string& where) {
    if (err_out) *err_out = err;
    return std::unexpected(system_error(err).context(where));
  };
  Fd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return system_failure(errno, root);
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string& s = segments[i];
    int fd = openat(dir.get(), s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      if (mkdirat(dir.get(), s.c_str(), 0777) != 0 && errno != EEXIST)
        return system_failure(errno, std::string(path));
      fd = openat(dir.get(), s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      const int err = errno;
      if (is_link_at(dir.get(), s)) return fail(link_in_path(path));
      return system_failure(err, std::string(path));
    }
    dir = Fd(fd);
  }
  return Parent{std::move(dir), std::move(segments.back())};
}

std::string random_token() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No random source: the process id and a counter still never repeat
    // within this process, and O_EXCL settles a clash with another one.
    static unsigned counter = 0;
    const unsigned pid = static_cast<unsigned>(getpid());
    std::memcpy(bytes, &pid, sizeof pid);
    const unsigned n = ++counter;
    std::memcpy(bytes + 4, &n, sizeof n);
  }
  return orvo::util::hex_string(
      std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// ".{name}.{token}.orvo-sync", the name cut so that the whole stays within
// the system's limit for one name.
std::string temp_name(const std::string& name) {
  std::string_view stem = utf8::is_valid(name) ? std::string_view(name) : "f";
  constexpr size_t kStemBytes = 200;
  if (stem.size() > kStemBytes) stem = stem.substr(0, utf8::char_start(stem, kStemBytes));
  return "." + std::string(stem) + "." + random_token() + ".orvo-sync";
}

// A rename that never replaces an existing destination.
int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
  if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: look first.
  struct stat st {};
  if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

}  // namespace

bool is_sync_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos) return false;
  // NUL, line feeds, tabs, other controls and invisible or direction-changing
  // characters: a server's item name must not turn into such a file name.
  if (utf8::has_control_or_hidden(path)) return false;
  for (std::string_view s : remote::collect_split(path, '/'))
    if (s.empty() || s == ".." || s.front() == '.') return false;
  return !remote::is_secret_file(path);
}

Error unwritable_path(std::string_view path) {
  return Error(std::string(path) + " 은 쓸 수 없는 경로입니다");
}

Error link_in_path(std::string_view path) {
  return Error(std::string(path) + " 에 링크가 있어 건드리지 않습니다");
}

Result<std::string> safe_join(const std::string& folder, std::string_view path) {
  const std::vector<std::string> segments = ORVO_TRY(segments_of(path));
  std::string joined = folder;
  for (const std::string& s : segments) {
    if (!joined.ends_with('/')) joined += '/';
    joined += s;
    struct stat st {};
    if (lstat(joined.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(link_in_path(path));
  }
  return joined;
}

Result<void> write_local_file(const std::string& folder, std::string_view path,
                              std::string_view text) {
  if (!is_sync_path(path)) return fail(unwritable_path(path));
  return replace_in_folder(folder, path, text);
}

Result<void> replace_in_folder(const std::string& folder, std::string_view path,
                               std::string_view text) {
  Parent parent = ORVO_TRY(open_parent(folder, path, true));
  const int dir = parent.dir.get();
  const char* name = parent.name.c_str();

  // A file that is replaced keeps its owner, group, mode and attributes, or
  // is not replaced.
  struct stat old {};
  const bool had_file = fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (had_file && S_ISLNK(old.st_mode)) return fail(link_in_path(path));
  std::optional<os::FileMetadata> like;
  if (had_file && S_ISREG(old.st_mode))
    like = ORVO_TRY_CTX(os::read_metadata_at(dir, parent.name), std::string(path));

  std::string tmp;
  Fd out;
  for (int attempt = 0; attempt < 3 && out.get() < 0; ++attempt) {
    tmp = temp_name(parent.name);
    out = Fd(openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0 && errno != EEXIST) break;
  }
  if (out.get() < 0) return fail(system_error(errno).context(std::string(path)));

  int err = fdio::write_all(out.get(), text);
  Result<void> given;
  if (!err && like) given = os::give_metadata(out.get(), *like);
  if (!err && given && fsync(out.get()) != 0) err = errno;
  if (close(out.release()) != 0 && !err) err = errno;
  if (!err && given && renameat(dir, tmp.c_str(), dir, name) != 0) err = errno;
  if (err || !given) {
    unlinkat(dir, tmp.c_str(), 0);
    return fail((given ? system_error(err) : given.error()).context(std::string(path)));
  }
  return {};
}

Result<std::string> read_regular_at(int dir, const std::string& name, uint64_t limit,
                                    int* system_errno) {
  int unused = 0;
  int& err_out = system_errno ? *system_errno : unused;
  err_out = 0;
  const auto read_failure = [&](int err) {
    err_out = err;
    return std::unexpected(Error(std::strerror(err)));
  };
  // Non-blocking so that a pipe planted under the name is not waited on.
  Fd in(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return read_failure(errno);
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return read_failure(errno);
  if (!S_ISREG(st.st_mode)) return read_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (static_cast<uint64_t>(st.st_size) > limit) return read_failure(EFBIG);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failure(errno);
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) return read_failure(EFBIG);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> read_in_folder(const std::string& folder, std::string_view path, uint64_t limit,
                                   int* system_errno) {
  int walk_err = 0;
  Result<Parent> parent = open_parent(folder, path, false, &walk_err);
  if (!parent) {
    if (system_errno) *system_errno = walk_err;
    if (walk_err) return fail(Error(std::strerror(walk_err)));
    return fail(std::move(parent).error());
  }
  Result<std::string> text = read_regular_at(parent->dir.get(), parent->name, limit, system_errno);
  if (!text && is_link_at(parent->dir.get(), parent->name)) {
    if (system_errno) *system_errno = 0;
    return fail(link_in_path(path));
  }
  return text;
}

Result<void> move_file(const std::string& folder, std::string_view from, std::string_view to) {
  const Parent source = ORVO_TRY(open_parent(folder, from, false));
  if (is_link_at(source.dir.get(), source.name)) return fail(link_in_path(from));
  const Parent target = ORVO_TRY(open_parent(folder, to, true));
  const int err = rename_no_replace(source.dir.get(), source.name.c_str(), target.dir.get(),
                                    target.name.c_str());
  if (err) return fail(system_error(err).context(std::string(from) + " → " + std::string(to)));
  return {};
}

Result<void> remove_file(const std::string& folder, std::string_view path) {
  const Parent parent = ORVO_TRY(open_parent(folder, path, false));
  if (unlinkat(parent.dir.get(), parent.name.c_str(), 0) != 0 && errno != ENOENT)
    return fail(system_error(errno).context(std::string(path)));
  return {};
}

std::string sha256_hex(std::string_view bytes) {
  return orvo::util::sha256_hex(bytes);
}

std::string part_hash(std::string_view part, std::string_view text) {
  if (part.empty() || part == remote::filesync::kSkillMain)
    return sha256_hex(remote::filesync::normalize_instruction_text(text));
  return sha256_hex(text);
}

std::string path_hash(std::string_view path, std::string_view text) {
  const std::string instructions = std::string(remote::filesync::kInstructionFolder) + "/";
  const std::string main_file = "/" + std::string(remote::filesync::kSkillMain);
  if (path.starts_with(instructions) || path.ends_with(main_file))
    return sha256_hex(remote::filesync::normalize_instruction_text(text));
  return sha256_hex(text);
}

}  // namespace orvo::filesync
