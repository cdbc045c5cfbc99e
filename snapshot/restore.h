// Bringing paths of the work folder back to the state a snapshot recorded.
//   std::vector<Lost> failed = restore_paths(steps);     never fails as a whole
//   Result<void> r = git::checkout_paths(store, tree, paths);
// restore_paths works in phases: deletions (shallow files first, then folder
// items deepest first, tidying parent folders the snapshot did not have),
// contents (archive copies through a ".orvo-undo-<pid>-<n>" sibling renamed
// into place; git paths grouped per store and tree), one checkout per group
// (path by path when the group fails), folders, a fresh hash of the restored
// paths, and a check of every path against its target. A path that did not
// come back is reported "link" (a parent is not a plain folder), "locked"
// (access refused) or "failed"; the list is in byte order of `file`.
// Runs under snapshot_lock() (the caller holds it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/error.h"
#include "remote/wire/reply.h"
#include "snapshot/git/run.h"
#include "snapshot/local/context.h"
#include "snapshot/local/paths.h"

namespace snapshot::local {

struct RestoreStep {
  PathState target;    // never NotKept
  std::string file;    // as the request wrote it, perhaps ending in '/'
  std::string path;    // `file` without that '/'
  Snapshot* snapshot;  // the opened record whose state is restored
  bool folder_item = false;
};

std::vector<remote::wire::Lost> restore_paths(const std::vector<RestoreStep>& steps);

}  // namespace snapshot::local

namespace snapshot::git {

// Checks the paths out of the tree into the store's work tree, through a
// copy of the store's index that is removed afterwards.
Result<void> checkout_paths(const GitStore& store, std::string_view tree,
                            const std::vector<std::string>& paths);

}  // namespace snapshot::git
