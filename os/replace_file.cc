#include "os/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/utf8.h"
#include "os/file_metadata.h"
#include "os/folders.h"
#include "os/owner_mark.h"

namespace orvo::os {
namespace {

constexpr size_t kStemBytes = 200;

// The folder part of a path ("" when it has none, "/" for a file at the root).
std::string parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// What every temporary file of ours starts its unique part with: a name a
// person does not pick, so that the clearing below never takes a user's file
// that merely looks like ours.
constexpr std::string_view kTempMarker = "orvo~tmp~";

// The unique part of a temporary file: the marker and the writer's owner mark.
std::string temp_unique() {
  return std::string(kTempMarker) + owner_mark();
}

// Deletes temporary files of earlier writes of `path` whose writer process is
// gone (it ended between creating and moving them). A live writer's file,
// this process's own included, is left alone.
void remove_stale_temporaries(int folder, const std::string& name) {
  // The file name of the temporary up to its unique part: "session." for
  // session.json.
  std::string head = private_temp_path(name, "");
  head.resize(head.size() - 4);
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return;
  }
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(head) || !name.ends_with(".tmp")) continue;
    name = name.substr(head.size(), name.size() - head.size() - 4);
    if (!name.starts_with(kTempMarker)) continue;
    name.remove_prefix(kTempMarker.size());
    if (owner_gone(name)) unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

std::string private_temp_path(std::string_view path, std::string_view unique) {
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  std::string_view stem = path;
  if (dot != std::string_view::npos && dot > name_at) stem = path.substr(0, dot);
  if (stem.size() - name_at > kStemBytes)
    stem = stem.substr(0, name_at + utf8::char_start(stem.substr(name_at), kStemBytes));
  std::string out(stem);
  out += '.';
  out += unique;
  out += ".tmp";
  return out;
}

namespace {

// The replacement itself; `like`, when given, is what the new file is made
// before it takes the name, `mode` otherwise.
Result<void> replace_at(int folder, const std::string& name, std::string_view bytes,
                        std::optional<unsigned> mode, const FileMetadata* like) {
  remove_stale_temporaries(folder, name);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    tmp = private_temp_path(name, temp_unique());
    // Owner-only while it is written when a mode is asked for: nobody else
    // can open it before it has that mode.
    fd = openat(folder, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode || like ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(std::strerror(errno));

  Result<void> given;
  int err = fdio::write_all(fd, bytes);
  if (!err && like) {
    given = give_metadata(fd, *like);
  } else if (!err && mode && fchmod(fd, *mode) != 0) {
    // The mode asked for at creation passed through the umask; set it exactly.
    err = errno;
  }
  if (!err && given && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && given && renameat(folder, tmp.c_str(), folder, name.c_str()) != 0) err = errno;
  if (err || !given) {
    unlinkat(folder, tmp.c_str(), 0);
    if (!given) return given;
    return fail(std::strerror(err));
  }
  // The rename reaches the disk; a folder that cannot be flushed is passed
  // over, the content itself is already there.
  fsync(folder);
  return {};
}

}  // namespace

Result<void> replace_file_at(int folder, const std::string& name, std::string_view bytes,
                             std::optional<unsigned> mode) {
  return replace_at(folder, name, bytes, mode, nullptr);
}

Result<void> replace_file_like_at(int folder, const std::string& name, std::string_view bytes,
                                  const FileMetadata& like) {
  return replace_at(folder, name, bytes, std::nullopt, &like);
}

Result<void> replace_file(const std::string& path, std::string_view bytes,
                          std::optional<unsigned> mode) {
  const std::string parent = parent_of(path);
  const char* at = parent.empty() ? "." : parent.c_str();
  // A folder that may be written but not listed still takes the file.
  fdio::Fd folder(open(at, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0 && errno == EACCES)
    folder = fdio::Fd(open(at, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(std::strerror(errno));
  return replace_file_at(folder.get(), path.substr(path.rfind('/') + 1), bytes, mode);
}

}  // namespace orvo::os
