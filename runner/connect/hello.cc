#include "runner/connect/hello.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "folders/folder_platform.h"
#include "folders/svn/probe.h"
#include "os/git.h"
#include "os/host_name.h"
#include "os/lookup.h"
#include "remote/texts/repo_address.h"

namespace orvo::hello {

namespace wire = remote::wire;

namespace {

constexpr size_t kHashLength = 40;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// git's trimmed output, or none when it failed.
std::optional<std::string> git(const std::string& folder, const std::vector<std::string>& args) {
  std::optional<std::string> out = os::git_capture(args, folder);
  if (!out) return std::nullopt;
  return std::string(utf8::trim(*out));
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

bool has_tool(std::string_view name) {
  if (name == "python3") return os::find_on_path("python3") || os::find_on_path("python");
  std::optional<std::string> found = os::find_on_path(name);
  if (!found) return false;
  // The Windows find is a different program that only shares the name.
  if (name == "find" && utf8::ascii_lower(*found).contains("system32")) return false;
  return true;
}

std::optional<std::string> pick_root_commit(std::string_view output) {
  std::optional<std::string> best;
  size_t start = 0;
  while (start <= output.size()) {
    const size_t end = output.find('\n', start);
    std::string_view line = utf8::trim(
        output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (line.size() == kHashLength && std::ranges::all_of(line, is_hex) &&
        (!best || line < std::string_view(*best))) {
      best = std::string(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return best;
}

std::optional<wire::GitInfo> git_info(const std::string& folder) {
  if (!os::find_on_path("git")) return std::nullopt;
  if (git(folder, {"rev-parse", "--is-inside-work-tree"}) != "true") return std::nullopt;
  wire::GitInfo info;
  info.branch = non_empty(git(folder, {"rev-parse", "--abbrev-ref", "HEAD"}));
  if (info.branch == "HEAD") info.branch.reset();  // a detached head
  info.commit = non_empty(git(folder, {"rev-parse", "HEAD"}));
  if (info.commit) info.commit->resize(std::min(info.commit->size(), kHashLength));
  std::optional<std::string> status = git(folder, {"status", "--porcelain"});
  info.dirty = status && !status->empty();
  if (std::optional<std::string> origin = git(folder, {"remote", "get-url", "origin"})) {
    info.origin = remote::normalize_git_remote(*origin);
  }
  if (git(folder, {"rev-parse", "--is-shallow-repository"}) == "false") {
    if (std::optional<std::string> roots = git(folder, {"rev-list", "--max-parents=0", "HEAD"})) {
      info.root = pick_root_commit(*roots);
    }
  }
  return info;
}

wire::RunnerInfo build_runner_info(const files::WorkspacePaths& paths,
                                   const std::optional<std::string>& name) {
  wire::RunnerInfo info;
  for (std::string_view tool : wire::probed_tools()) {
    info.tools.push_back({std::string(tool), has_tool(tool), std::nullopt});
  }
  if (auto svn = svn::probe_working_copy(paths.folder, folder_platform())) {
    info.svn = std::move(svn->url);
    info.svn_root = std::move(svn->root);
    info.svn_uuid = std::move(svn->uuid);
  }
  info.host = wire::runner_host(name.value_or(""), os::host_name());
  info.arch = os::machine_arch();
  info.folder = paths.folder_text;
  info.git = git_info(paths.folder);
  return info;
}

}  // namespace orvo::hello
