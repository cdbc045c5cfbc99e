/*
 * Turns a path that could not be read as a file into hint lines. read_failure_hints reduces the
 * asked path to a relative one, walks it part by part down to the deepest folder that passes
 * is_safe_dir, and lists that folder through names_for_hints. Those names are shown as the
 * folder's entries, or ranked by near_names against the first part that failed. A listing that
 * fails only leaves its line out.
 */
#include "runner/files/hints.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/fill.h"
#include "os/folders.h"
#include "runner/files/near.h"

namespace orvo::files {
namespace {

constexpr size_t kMaxHintEntries = 5000;
constexpr size_t kNearLimit = 3;
constexpr size_t kFolderShown = 8;

std::string join_shown(const WorkspacePaths& paths, std::string_view folder,
                       const std::vector<std::string>& names, size_t limit) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < limit; ++i) {
    if (!out.empty()) out += ", ";
    out += shown_relative(paths,
                          folder.empty() ? names[i] : remote::fill("{}/{}", {folder, names[i]}));
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> names_for_hints(const WorkspacePaths& paths,
                                                        std::string_view relative_folder) {
  if (!is_safe_dir(paths, relative_folder)) return std::nullopt;
  const std::string folder =
      relative_folder.empty() ? paths.folder : os::join_path(paths.folder, relative_folder);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  size_t entries = 0;
  bool too_many = false;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    // Counted before links and ignored names are dropped. Exactly 5000 entries still give a list;
    // one more gives none. Breaking out instead of returning lets closedir run first.
    if (++entries > kMaxHintEntries) {
      too_many = true;
      break;
    }
    const std::string full = os::join_path(folder, name);
    struct stat st {};
    // lstat looks at the entry itself, so a link is left out whatever it points to. An entry that
    // cannot be examined is dropped too.
    if (::lstat(full.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    const std::string relative = relative_folder.empty()
                                     ? std::string(name)
                                     : remote::fill("{}/{}", {relative_folder, name});
    if (in_git_or_node_modules(relative)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  if (too_many) return std::nullopt;
  // readdir promises no order. Byte order puts capitals first, A before b.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_failure_hints(const WorkspacePaths& paths, std::string_view text,
                               bool folder_mode) {
  std::string relative = reduce_path(paths, text, nullptr);
  while (relative.starts_with('/')) relative.erase(0, 1);
  while (relative.ends_with('/')) relative.pop_back();

  // The longest leading run of parts that is a listable folder.
  std::string existing;
  // Stays unset when every part is a folder that passes, or when the path is empty.
  std::optional<std::string> missing;
  size_t start = 0;
  // For src/Main.RS, src passes and becomes existing, then the whole path fails and missing is
  // Main.RS. After a last part that passes, start is one past the end, which stops the loop.
  while (start <= relative.size() && !relative.empty()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string candidate = relative.substr(0, end);
    if (!is_safe_dir(paths, candidate)) {
      missing = relative.substr(start, end - start);
      break;
    }
    existing = candidate;
    start = end + 1;
  }
  const auto names = names_for_hints(paths, existing);
  const std::string folder_shown = shown_relative(paths, existing);
  std::string out;

  if (folder_mode) {
    out += remote::fill("\n- 폴더입니다(파일이 아님): {}", {folder_shown});
    if (names && !names->empty())
      out +=
          remote::fill("\n- 그 안의 것: {}", {join_shown(paths, existing, *names, kFolderShown)});
    out += "\n- 이 중 읽을 파일의 경로로 다시 읽는다.";
    return out;
  }

  // The first part is dropped and the rest tried: app/src/main.rs is looked up as src/main.rs, and
  // offered only if it is a regular file.
  if (const size_t slash = relative.find('/'); slash != std::string::npos) {
    const Resolved corrected = resolve_path(paths, relative.substr(slash + 1));
    struct stat st {};
    if (corrected && ::stat(corrected->c_str(), &st) == 0 && S_ISREG(st.st_mode))
      out += remote::fill("\n- 소스 위치를 바로잡은 경로(있는 파일): {}",
                          {shown_path(paths, *corrected)});
  }
  out += remote::fill("\n- 가장 가까운 있는 폴더: {}", {folder_shown});
  if (names) {
    // With a missing part, up to 3 names ranked by likeness; otherwise the folder's first 8, min
    // keeping the end iterator inside a shorter list.
    const std::vector<std::string> near =
        missing ? remote::near::near_names(*missing, *names, kNearLimit)
                : std::vector<std::string>(names->begin(),
                                           names->begin() + std::min(names->size(), kFolderShown));
    if (!near.empty())
      out += remote::fill("\n- 그 폴더의 닮은 이름: {}",
                          {join_shown(paths, existing, near, near.size())});
  }
  out +=
      "\n- 이 중 하나면 그 경로로 다시 읽고, 아니면 검색으로 위치를 먼저 찾는다(경로를 지어내지 "
      "않는다).";
  return out;
}

}  // namespace orvo::files
