// One project of the server's project listing as the pickers and the
// repository match show it: its key, its name, the group label shown beside
// it, whether it can be opened from this computer, and whether it is the
// default project.
#pragma once

#include <string>

namespace tui {

struct ProjectRow {
  std::string id;
  std::string name;
  std::string label;
  bool reachable = false;
  bool is_default = false;
  bool operator==(const ProjectRow&) const = default;
};

}  // namespace tui
