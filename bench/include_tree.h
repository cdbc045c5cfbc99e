// A real source tree for the benchmarks that walk one: a copy of /usr/include
// made once per process (links left out) and removed at exit, or the folder
// named by ORVO_SEARCH_TREE.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

struct IncludeTree {
  std::string path;
  std::string owned;  // removed at exit when the benchmark made it
  ~IncludeTree() {
    std::error_code ec;
    if (!owned.empty()) std::filesystem::remove_all(owned, ec);
  }
};

inline const IncludeTree& include_tree() {
  namespace fs = std::filesystem;
  static IncludeTree t = [] {
    IncludeTree made;
    if (const char* given = std::getenv("ORVO_SEARCH_TREE")) {
      made.path = given;
      return made;
    }
    std::string tmpl = (fs::temp_directory_path() / "orvo-bench-tree-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    made.owned = tmpl;
    made.path = tmpl + "/include";
    std::error_code ec;
    fs::copy("/usr/include", made.path,
             fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
    return made;
  }();
  return t;
}

}  // namespace bench
