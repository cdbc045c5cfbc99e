#include "folders/upload/candidates.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "folders/upload/names.h"
#include "os/git.h"
#include "snapshot/ignore/rules.h"

namespace orvo::upload {
namespace {

namespace fs = std::filesystem;
namespace ignore = snapshot::ignore;

void to_slashes(std::string& path) {
  std::ranges::replace(path, '\\', '/');
}

// A folder part of the path is a version-control folder.
bool under_vcs_dir(std::string_view path) {
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', start)) {
    if (is_vcs_dir_name(path.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

// std::string compares its characters as unsigned bytes.
void sort_bytes(std::vector<std::string>& paths) {
  std::ranges::sort(paths);
}

}  // namespace

std::optional<std::vector<std::string>> git_candidates(const std::string& root) {
  const std::optional<std::string> listed =
      os::git_capture({"ls-files", "-co", "--exclude-standard", "-z"}, root);
  if (!listed) return std::nullopt;
  ignore::IgnoreRules rules = ignore::new_ignore_rules(root);
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < listed->size()) {
    size_t end = listed->find('\0', start);
    if (end == std::string::npos) end = listed->size();
    std::string path = listed->substr(start, end - start);
    start = end + 1;
    if (path.empty()) continue;
    to_slashes(path);
    // A file under a version-control folder stays for the candidate rules,
    // which record that folder; the ignore rules' own folder list would drop
    // it unseen.
    if (!under_vcs_dir(path)) {
      ignore::load_along_path(rules, path);
      if (ignore::is_ignored(rules, path, false)) continue;
    }
    paths.push_back(std::move(path));
  }
  sort_bytes(paths);
  return paths;
}

std::vector<std::string> walk_candidates(const std::string& root,
                                         std::vector<std::string>& tool_dirs) {
  std::vector<std::string> paths;
  std::vector<std::string> pending = {""};  // folders to list, relative to the root
  while (!pending.empty()) {
    const std::string rel = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    const fs::path dir = rel.empty() ? fs::path(root) : fs::path(root) / rel;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::string child = rel.empty() ? name : rel + "/" + name;
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() != fs::file_type::directory) {
        paths.push_back(std::move(child));
        continue;
      }
      if (is_tool_dir_name(name)) {
        to_slashes(child);
        tool_dirs.push_back(std::move(child));
      } else if (walk_enters(name)) {
        pending.push_back(std::move(child));
      }
    }
  }
  for (std::string& p : paths) to_slashes(p);
  sort_bytes(paths);
  return paths;
}

}  // namespace orvo::upload
