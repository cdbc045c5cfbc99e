/*
 * Looks for a browser program and returns the path of the first match, or none. find_browser
 * gathers the places from the environment and the fixed install paths, and find_browser_in tries
 * them in order: the named program, the bundle, PATH, then the install paths. Keeping the two
 * apart lets a caller search places of its own without touching the environment.
 */
#include "browser/launch/find.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace browser::launch {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& p) {
  std::error_code ec;
  // The error_code form makes a missing or unreadable path count as no file instead of throwing.
  return fs::is_regular_file(p, ec);
}

bool is_executable_file(const std::string& p) {
  struct stat st {};
  // stat follows links, so a link to a program counts; any one of the three execute bits is
  // enough.
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The headless shell in a folder, or else in its subfolders, depth first in
// listing order. Links to folders are not followed on the way down, so a
// link loop in an unpacked bundle cannot send the search round for ever.
std::optional<fs::path> find_headless_shell(const fs::path& folder) {
  for (const char* name : {"chrome-headless-shell", "chrome-headless-shell.exe"}) {
    if (is_file(folder / name)) return folder / name;
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // is_directory follows links, so a linked folder needs the second test to be left out.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    if (auto hit = find_headless_shell(it->path())) return hit;
  }
  return std::nullopt;
}

std::optional<std::string> find_in_bundle(const std::string& bundle) {
  std::error_code ec;
  fs::directory_iterator it(bundle, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->path().filename().string().starts_with('.') || !it->is_directory(type_ec)) continue;
    // Each subfolder gives at most one hit, and the greatest path wins below, so the listing order
    // of the bundle's own subfolders does not matter.
    if (auto hit = find_headless_shell(it->path())) found.push_back(std::move(*hit));
  }
  if (found.empty()) return std::nullopt;
  // fs::path orders component by component, each compared as text.
  return std::ranges::max(found).string();
}

std::optional<std::string> find_on_path(const std::string& path_value, std::string_view name) {
  size_t start = 0;
  while (start <= path_value.size()) {
    size_t end = path_value.find(':', start);
    if (end == std::string::npos) end = path_value.size();
    std::string folder = path_value.substr(start, end - start);
    start = end + 1;
    // Only absolute folders count: of ":/usr/bin:bin" just "/usr/bin" is tried, and the empty and
    // relative entries are passed over.
    if (!folder.starts_with('/')) continue;
    if (!folder.ends_with('/')) folder += '/';
    std::string candidate = folder + std::string(name);
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

SearchPlaces current_places() {
  return {env("ORVO_BROWSER_BIN"), env("PATH"), {kInstallPaths.begin(), kInstallPaths.end()}};
}

std::optional<std::string> find_browser_in(const SearchPlaces& places,
                                           const std::optional<std::string>& bundle,
                                           bool allow_system) {
  if (places.browser_bin && is_file(*places.browser_bin)) return places.browser_bin;
  if (bundle) {
    if (auto hit = find_in_bundle(*bundle)) return hit;
  }
  if (places.path) {
    // Names form the outer loop, so an earlier name in a late folder beats a later name in the
    // first folder.
    for (std::string_view name : kBrowserNames) {
      // Without allow_system, PATH may still supply a headless program.
      if (!allow_system && name.find("headless") == std::string_view::npos) continue;
      if (auto hit = find_on_path(*places.path, name)) return hit;
    }
  }
  if (allow_system) {
    for (const std::string& p : places.install_paths) {
      if (is_file(p)) return p;
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_browser(const std::optional<std::string>& bundle,
                                        bool allow_system) {
  return find_browser_in(current_places(), bundle, allow_system);
}

}  // namespace browser::launch
