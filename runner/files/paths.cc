/*
 * Turns path text from a request into a canonical path inside the work folder, or into the refusal
 * to send back. workspace_paths runs first and fixes the canonical folder, its display text and
 * the store location that the guards compare against. resolve_path then goes from text to disk:
 * reduce_path strips the folder prefix, name checks run on the relative text, realpath resolves
 * links, and the result is tested again for folder, store and .git. is_safe_dir follows the same
 * order for folders, with an lstat before the links are resolved.
 */
#include "runner/files/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/fill.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "remote/texts/secret_names.h"
#include "remote/texts/winname.h"
#include "runner/files/path_glob.h"

namespace orvo::files {
namespace {

std::string join(std::string_view folder, std::string_view relative) {
  if (relative.empty()) return std::string(folder);
  return os::join_path(folder, relative);
}

bool is_git_or_node_modules_part(std::string_view part) {
  const std::string lowered = utf8::ascii_lower(part);
  return lowered == ".git" || lowered == "node_modules";
}

}  // namespace

std::optional<std::string> canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

bool has_dot_dot(std::string_view relative) {
  size_t start = 0;
  // '<=' lets the part after the last '/' be visited even when it is empty, and start = end + 1
  // then passes the size and ends the loop: "a/.." gives parts at 0 and 2, then start is 5.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool has_bad_part(std::string_view relative) {
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (!part.empty() && part != "." && remote::winname::is_bad_name(part)) return true;
    start = end + 1;
  }
  return false;
}

Err bad_name_reply() {
  return {ErrCode::Refused,
          "Windows 에서 쓸 수 없는 이름입니다(`:`, CON·NUL 같은 예약 이름, 끝의 점·공백)"};
}

Err store_reply() {
  return {ErrCode::Refused, "Orvo 의 되돌리기 보관 폴더는 읽거나 쓰지 않습니다"};
}

Result<WorkspacePaths> workspace_paths(const std::string& folder) {
  return workspace_paths(folder, os::snapshot_dir());
}

Result<WorkspacePaths> workspace_paths(const std::string& folder, std::string snapshot_store) {
  char buf[PATH_MAX];
  if (::realpath(folder.c_str(), buf) == nullptr) return fail(std::strerror(errno));
  struct stat st {};
  if (::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(remote::fill("폴더가 아닙니다: {}", {folder}));
  WorkspacePaths paths;
  paths.folder = buf;
  paths.folder_text = os::display_path(paths.folder);
  while (paths.folder_text.ends_with('/')) paths.folder_text.pop_back();
  // resolve_path and is_safe_dir compare the store with canonical paths, so a store reached
  // through a link must be resolved here; one that cannot be resolved keeps its given spelling.
  if (auto store = canonical(snapshot_store)) snapshot_store = *store;
  paths.snapshot_store = std::move(snapshot_store);
  return paths;
}

Err outside_reply(const WorkspacePaths& paths) {
  return {ErrCode::Outside,
          remote::fill("고른 폴더({}) 밖은 읽을 수 없습니다", {paths.folder_text})};
}

std::string reduce_path(const WorkspacePaths& paths, std::string_view text, bool* absolute) {
  std::string given(utf8::trim(text));
  for (char& c : given)
    if (c == '\\') c = '/';
  if (absolute != nullptr) *absolute = false;
  // The folder's own text is taken off before the test for absolute paths, since it can begin with
  // '/' itself. With folder_text "/w", "/w/a" gives "a", while "/work" has 'o' after the prefix
  // and goes on to count as absolute.
  if (given == paths.folder_text) return "";
  if (given.starts_with(paths.folder_text) && given.size() > paths.folder_text.size() &&
      given[paths.folder_text.size()] == '/')
    return given.substr(paths.folder_text.size() + 1);
  // A ':' as second byte counts as a drive prefix, so "a:b" is absolute here, while "src/a:b" goes
  // on to the name check.
  if (!given.empty() &&
      (given[0] == '/' || given[0] == '~' || (given.size() > 1 && given[1] == ':'))) {
    if (absolute != nullptr) *absolute = true;
    return given;
  }
  std::string_view rest = given;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  return std::string(rest);
}

Resolved resolve_path(const WorkspacePaths& paths, std::string_view text) {
  // c_str() would end the path at a NUL, so realpath would see another path than the checks did.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(outside_reply(paths));
  bool absolute = false;
  const std::string relative = reduce_path(paths, text, &absolute);
  if (absolute) return std::unexpected(outside_reply(paths));
  // A relative path that still begins with '/' (the work folder's text
  // followed by "//") names a root.
  if (relative.starts_with('/') || has_dot_dot(relative))
    return std::unexpected(outside_reply(paths));
  if (has_bad_part(relative)) return std::unexpected(bad_name_reply());
  const auto real = canonical(join(paths.folder, relative));
  if (!real) {
    std::string given(utf8::trim(text));
    for (char& c : given)
      if (c == '\\') c = '/';
    return std::unexpected(Err{ErrCode::NotFound, remote::fill("없는 경로입니다: {}", {given})});
  }
  if (!path_within(*real, paths.folder)) return std::unexpected(outside_reply(paths));
  // An empty store has to be skipped: path_within with an empty base accepts each path that begins
  // with '/', which is what realpath returns.
  if (!paths.snapshot_store.empty() && path_within(*real, paths.snapshot_store))
    return std::unexpected(store_reply());
  // The test runs on the resolved path, so a link into .git is refused too, and a missing name
  // below .git has already been answered as not found. relative_to has a value here because
  // path_within passed above.
  if (remote::has_git_component(*relative_to(paths, *real)))
    return std::unexpected(Err{ErrCode::Refused, ".git 안은 읽지 않습니다"});
  return *real;
}

bool in_git_or_node_modules(std::string_view relative) {
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (is_git_or_node_modules_part(relative.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool is_write_protected(std::string_view relative) {
  return remote::is_secret_file(relative) || in_git_or_node_modules(relative);
}

bool is_safe_dir(const WorkspacePaths& paths, std::string_view relative) {
  if (relative.empty()) return true;
  if (relative.starts_with('/') || has_dot_dot(relative)) return false;
  if (in_git_or_node_modules(relative) || has_bad_part(relative)) return false;
  const std::string joined = join(paths.folder, relative);
  struct stat st {};
  // lstat looks at the last part itself, so a link to a folder fails S_ISDIR; links in earlier
  // parts are still followed, which is why the path is resolved and its names tested again below.
  if (::lstat(joined.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const auto real = canonical(joined);
  if (!real) return false;
  const auto inside = relative_to(paths, *real);
  if (!inside || in_git_or_node_modules(*inside)) return false;
  return paths.snapshot_store.empty() || !path_within(*real, paths.snapshot_store);
}

Err outside_for_write_reply(const WorkspacePaths& paths, const Error&) {
  return {ErrCode::Outside,
          remote::fill("고른 폴더({}) 밖에는 쓸 수 없습니다", {paths.folder_text})};
}

Err mkdir_failed_reply(const Error& error) {
  return {ErrCode::Other, remote::fill("폴더를 만들지 못했습니다: {}", {error.render()})};
}

bool path_within(std::string_view path, std::string_view base) {
  // Without this case base "/" would look for a second '/' at index 1 and turn down "/etc".
  if (base == "/") return path.starts_with('/');
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || path[base.size()] == '/';
}

std::optional<std::string> relative_to(const WorkspacePaths& paths, std::string_view path) {
  if (!path_within(path, paths.folder)) return std::nullopt;
  std::string_view rest = path.substr(paths.folder.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return os::display_path(rest);
}

std::string relative_or_whole(const WorkspacePaths& paths, std::string_view path) {
  if (auto relative = relative_to(paths, path)) return std::move(*relative);
  return os::display_path(path);
}

std::string shown_relative(const WorkspacePaths& paths, std::string_view relative) {
  if (relative.empty()) return paths.folder_text;
  return remote::fill("{}/{}", {paths.folder_text, relative});
}

std::string shown_path(const WorkspacePaths& paths, std::string_view path) {
  if (auto relative = relative_to(paths, path)) return shown_relative(paths, *relative);
  return os::display_path(path);
}

bool glob_filter_matches(std::string_view pattern, std::string_view path) {
  const std::string text = os::display_path(path);
  if (remote::glob_path_matches(pattern, text)) return true;
  return pattern.starts_with("**/") && remote::glob_path_matches(pattern.substr(3), text);
}

}  // namespace orvo::files
