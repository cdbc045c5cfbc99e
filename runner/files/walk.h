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
// However deep the tree, the walk itself holds at most kHeldFolders folders
// open: one further up gives its descriptor back, keeping in memory the names
// it has still to yield, and is opened again when the walk comes back to it,
// name by name from the nearest folder still open, and only if it is still
// the folder it was. A folder that cannot be opened (or opened again) is an
// error entry; cut_short() tells whether any was for want of descriptors.
#pragma once

#include <sys/types.h>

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
  // Folders the walk holds open at once, the start among them.
  static constexpr size_t kHeldFolders = 32;

  explicit Walker(std::string start);
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // The next entry of the raw walk; none at the end.
  std::optional<WalkEntry> next();
  // Do not descend into the folder last returned.
  void prune() { descend_.reset(); }
  // Whether a folder was left out because no descriptor was to be had, so
  // that the walk did not see everything below the start.
  bool cut_short() const { return cut_short_; }

 private:
  // An entry read from a folder before its descriptor was given back.
  struct Unread {
    std::string name;
    EntryType type;
  };
  struct Frame {
    std::shared_ptr<const OpenFolder> folder;  // none while given back
    std::optional<os::FolderEntries> entries;  // until the descriptor is first given back
    std::vector<Unread> unread;                // from then on, what is left to yield
    size_t unread_at = 0;
    size_t path_size;  // its path is the first path_size bytes of the walker's path_
    size_t name_at;
    size_t depth;
    dev_t dev = 0;  // known once the descriptor was given back
    ino_t ino = 0;
  };
  // A folder to open next: its path, where its name begins and its depth.
  struct Descent {
    std::string path;
    size_t name_at;
    size_t depth;
  };
  std::optional<WalkEntry> open_failed(std::string path, size_t name_at, size_t depth);
  void push(fdio::Fd fd, size_t name_at, size_t depth);
  void give_back_surplus();
  std::optional<WalkEntry> reopen_top();
  void pop();

  std::string start_;
  bool started_ = false;
  bool cut_short_ = false;
  std::optional<Descent> descend_;
  std::vector<Frame> stack_;
  std::string path_;      // the path of the top frame
  size_t held_ = 0;       // frames holding their folder open
  size_t held_from_ = 1;  // no frame above the start and below it is open
};

std::optional<WalkEntry> next_walk_entry(Walker& walker, const WorkspacePaths& paths);
std::optional<WalkEntry> next_walk_file(Walker& walker, const WorkspacePaths& paths);
std::optional<WalkEntry> next_visible_entry(Walker& walker, const WorkspacePaths& paths);

}  // namespace orvo::files
