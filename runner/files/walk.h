// The folder walk of search, find-by-name and glob: the starting path first,
// then everything below it depth-first in the order the file system gives,
// links never followed, no depth limit.
//   Walker w(start);
//   while (auto e = next_walk_file(w, paths)) use(e->path);
// next_walk_entry prunes folders named ".git", the always-skipped folder
// names ("node_modules", "build", ...) and the snapshot store, the starting
// folder included; walk errors pass through. next_walk_file keeps regular
// files outside any ".git" part and drops errors. next_visible_entry also
// drops every entry below the start whose name begins with '.'.
// Each folder below the start is opened relative to the folder holding it,
// never through a link; an entry keeps its folder open (`folder`) for as long
// as it is held, so that the file can be opened relative to it as well.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"
#include "os/folder_entries.h"
#include "runner/files/paths.h"

namespace orvo::files {

enum class EntryType { File, Dir, Link, Other };

// A folder the walk opened; closed when the last holder lets it go.
class OpenFolder {
 public:
  explicit OpenFolder(fdio::Fd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

 private:
  fdio::Fd fd_;
};

struct WalkEntry {
  std::string path;
  size_t name_at = 0;  // where the last component begins in `path`
  EntryType type = EntryType::Other;
  size_t depth = 0;
  bool error = false;                        // an unreadable folder; `path` names it
  std::shared_ptr<const OpenFolder> folder;  // the folder it was read from; none for the start

  std::string_view name() const { return std::string_view(path).substr(name_at); }
  // The name as a C string, to open relative to `folder`.
  const char* name_c_str() const { return path.c_str() + name_at; }
};

class Walker {
 public:
  explicit Walker(std::string start);
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // The next entry of the raw walk; none at the end.
  std::optional<WalkEntry> next();
  // Do not descend into the folder last returned.
  void prune() { descend_.reset(); }

 private:
  struct Frame {
    std::shared_ptr<const OpenFolder> folder;
    os::FolderEntries entries;
    std::string path;
    size_t depth;
  };
  // A folder to open next: its path, where its name begins and its depth.
  struct Descent {
    std::string path;
    size_t name_at;
    size_t depth;
  };
  std::optional<WalkEntry> open_failed(Descent d);
  std::string start_;
  bool started_ = false;
  std::optional<Descent> descend_;
  std::vector<Frame> stack_;
};

std::optional<WalkEntry> next_walk_entry(Walker& walker, const WorkspacePaths& paths);
std::optional<WalkEntry> next_walk_file(Walker& walker, const WorkspacePaths& paths);
std::optional<WalkEntry> next_visible_entry(Walker& walker, const WorkspacePaths& paths);

}  // namespace orvo::files
