// Finding a browser executable (never fails; nothing found is none):
//   1. ORVO_BROWSER_BIN when it names an existing file;
//   2. in a bundle folder, the headless shell found under each subfolder whose
//      name does not begin with "." (depth first, the first hit per
//      subfolder), the greatest path of all in path order;
//   3. the browser names on PATH, in the order of kBrowserNames, each through
//      every PATH folder; only names holding "headless" unless system
//      browsers are allowed;
//   4. with system browsers allowed, the fixed install paths.
// As every PATH search of this program: only absolute PATH folders count,
// and a hit is a regular file with an execute bit.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser::launch {

inline constexpr std::array<std::string_view, 7> kBrowserNames = {
    "chrome-headless-shell", "chromium-headless-shell", "chromium",      "chromium-browser",
    "google-chrome",         "google-chrome-stable",    "microsoft-edge"};

// Where the browsers of this system are installed when they are not on PATH.
inline constexpr std::array<std::string_view, 2> kInstallPaths = {"/opt/google/chrome/chrome",
                                                                  "/opt/microsoft/msedge/msedge"};

// What the search looks at besides the bundle folder.
struct SearchPlaces {
  std::optional<std::string> browser_bin;  // ORVO_BROWSER_BIN
  std::optional<std::string> path;         // PATH
  std::vector<std::string> install_paths;
};

// The places of this process: its environment and kInstallPaths.
SearchPlaces current_places();

std::optional<std::string> find_browser_in(const SearchPlaces& places,
                                           const std::optional<std::string>& bundle,
                                           bool allow_system);
std::optional<std::string> find_browser(const std::optional<std::string>& bundle,
                                        bool allow_system);

}  // namespace browser::launch
