#include "runner/files/write_path.h"

#include <sys/stat.h>

#include "os/folders.h"

namespace orvo::files {
namespace {

std::unexpected<Err> refused(std::string_view message) {
  return std::unexpected(Err{ErrCode::Refused, std::string(message)});
}

// The '/' parts of a relative path without empty and "." parts.
std::string normal_parts(std::string_view relative) {
  std::string out;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

bool in_store(const WorkspacePaths& paths, std::string_view path) {
  return !paths.snapshot_store.empty() && path_within(path, paths.snapshot_store);
}

// The nearest folder at or above `folder` that exists, or none.
std::optional<std::string> nearest_existing(std::string folder) {
  struct stat st {};
  while (::stat(folder.c_str(), &st) != 0) {
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder == "/") return std::nullopt;
    folder.resize(slash == 0 ? 1 : slash);
  }
  return folder;
}

}  // namespace

std::expected<WriteTarget, Err> check_write_path(const WorkspacePaths& paths,
                                                 std::string_view text) {
  const auto outside = [&] { return std::unexpected(outside_for_write_reply(paths, Error())); };
  if (text.find('\0') != std::string_view::npos) return outside();
  bool absolute = false;
  const std::string given = reduce_path(paths, text, &absolute);
  if (absolute || given.starts_with('/') || has_dot_dot(given)) return outside();
  if (has_bad_part(given)) return std::unexpected(bad_name_reply());
  // Only names are left; without one the target is the work folder itself.
  const std::string relative = normal_parts(given);
  if (relative.empty()) return outside();
  if (is_write_protected(relative)) return refused(kProtectedWrite);

  const std::string target = os::join_path(paths.folder, relative);
  if (in_store(paths, target)) return std::unexpected(store_reply());
  const size_t slash = target.rfind('/');
  const std::string parent = target.substr(0, slash);
  const std::string name = target.substr(slash + 1);

  const std::optional<std::string> existing = nearest_existing(parent);
  if (!existing) return outside();
  const std::optional<std::string> real_existing = canonical(*existing);
  if (!real_existing || !path_within(*real_existing, paths.folder)) return outside();
  // New folders get the usual mode under the umask, like any the user makes.
  if (auto made = os::make_folders(parent, 0777); !made)
    return std::unexpected(mkdir_failed_reply(made.error()));
  // Links on the way must not lead out of the work folder.
  const std::optional<std::string> real_parent = canonical(parent);
  if (!real_parent || !path_within(*real_parent, paths.folder)) return outside();

  WriteTarget out{os::join_path(*real_parent, name), ""};
  if (in_store(paths, out.path)) return std::unexpected(store_reply());
  struct stat st {};
  if (::lstat(out.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return refused(kLinkOrFolder);
    // A FIFO or device would block a write, or write somewhere else.
    if (!S_ISREG(st.st_mode)) return refused(kNotRegularWrite);
  }
  out.shown = relative_to(paths, out.path).value_or("");
  if (is_write_protected(out.shown)) return refused(kProtectedWrite);
  return out;
}

}  // namespace orvo::files
