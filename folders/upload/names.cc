/*
 * Judges paths and folder names by exact name tables, without touching the disk. name_verdict runs
 * its rules in a fixed order and the first match decides, so moving a rule changes how a path is
 * reported. The folder predicates answer for a single name, while name_verdict looks at every part
 * of a path.
 */
#include "folders/upload/names.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf8.h"
#include "remote/texts/dotdir.h"
#include "remote/texts/secret_names.h"
#include "snapshot/ignore/rules.h"

namespace orvo::upload {
namespace {

constexpr std::array<std::string_view, 6> kVcsDirs = {".git", ".svn", ".bzr", "_svn", ".hg", "CVS"};
constexpr std::array<std::string_view, 4> kKeptDotDirs = {".mvn", ".github", ".gitlab", ".orvo"};
// Shorter than kNotEntered: name_verdict does not drop a path for lying under "build" or "out",
// though walk_enters refuses those folders.
constexpr std::array<std::string_view, 7> kBuildDirs = {
    "venv", ".venv", ".next", ".cache", ".gradle", "__pycache__", "node_modules"};
constexpr std::array<std::string_view, 16> kNotEntered = {
    "out",   "bin",   "obj",    ".git",   "dist",    "venv",    "build",        ".idea",
    ".venv", ".next", "target", ".cache", ".vscode", ".gradle", "node_modules", "__pycache__"};
// The count must match the list. A larger one would add empty entries, and a path ending in '.'
// would then match as binary.
constexpr std::array<std::string_view, 41> kBinaryExtensions = {
    "class", "jar", "war",   "ear",   "zip", "gz",   "tgz", "tar",  "7z",  "rar",  "exe",
    "dll",   "so",  "dylib", "o",     "a",   "png",  "jpg", "jpeg", "gif", "bmp",  "ico",
    "webp",  "pdf", "hwp",   "hwpx",  "doc", "docx", "xls", "xlsx", "ppt", "pptx", "mp3",
    "mp4",   "mov", "woff",  "woff2", "ttf", "otf",  "eot", "lock"};

template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

bool is_vcs_dir_name(std::string_view name) {
  return among(kVcsDirs, name);
}

bool is_tool_dir_name(std::string_view name) {
  // Tested first because "_svn" and "CVS" have no leading dot.
  if (is_vcs_dir_name(name)) return true;
  return name.size() >= 2 && name.front() == '.' && !among(kKeptDotDirs, name);
}

bool walk_enters(std::string_view name) {
  return !among(kNotEntered, name) && !snapshot::ignore::is_skipped_dir_name(name);
}

bool is_binary_path(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  // Only the text after the last dot counts: "a.tar.GZ" gives "gz" and matches, "lib.so.1" gives
  // "1" and does not.
  return among(kBinaryExtensions, utf8::ascii_lower(path.substr(dot + 1)));
}

NameVerdict name_verdict(std::string_view path) {
  using Kind = NameVerdict::Kind;
  const std::vector<std::string> parts = remote::dotdir::collect_items(path, '/');
  // Looks at the last part too, so a plain file named ".git" is dropped, and ".git" never reaches
  // the ToolDir rule.
  if (std::ranges::any_of(parts, [](std::string_view p) { return p == ".." || p == ".git"; }))
    return {Kind::Dropped, {}};
  const size_t dirs = parts.size() - 1;
  for (size_t k = 0; k < dirs; ++k) {
    if (is_vcs_dir_name(parts[k])) {
      // Rebuilds the path to the outermost such folder: "a/.svn/b/x" matches at k = 1 and gives
      // "a/.svn".
      std::string dir = parts[0];
      for (size_t j = 1; j <= k; ++j) dir += "/" + parts[j];
      return {Kind::ToolDir, std::move(dir)};
    }
  }
  // A separate loop, so "node_modules/.svn/x" is reported as ToolDir first. The file's own name is
  // not tested.
  for (size_t k = 0; k < dirs; ++k)
    if (among(kBuildDirs, parts[k])) return {Kind::Dropped, {}};
  if (std::ranges::any_of(parts, [](std::string_view p) { return p == ".vscode" || p == ".idea"; }))
    return {Kind::Dropped, {}};
  // Comes before the extension test, so a secret name with a binary extension is reported as
  // Secret.
  if (remote::is_secret_file(path)) return {Kind::Secret, {}};
  if (is_binary_path(path)) return {Kind::Binary, {}};
  return {};
}

}  // namespace orvo::upload
