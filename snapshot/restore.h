// Bringing paths of the work folder back to the state a snapshot recorded.
//   std::vector<Lost> failed = restore_paths(steps);     never fails as a whole
//   Result<void> r = git::checkout_paths(store, tree, paths);
//   Result<void> r = git::restore_from_trees(store, {{path, tree}, ...});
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
#include <utility>
#include <vector>

#include "base/error.h"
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

// Brings each path back to its state in the paired tree: checked out where
// the tree has it, deleted where it does not (a folder only when empty).
// Refuses everything with "되돌릴 수 없는 경로다: <path>" for a path that is
// not clean or is secret, and with "tree 값이 이상하다" for a bad tree id;
// nothing is written below a parent that is not a plain folder. Paths not
// brought back fail the call with "되돌리지 못한 파일: a, b".
Result<void> restore_from_trees(const GitStore& store,
                                const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace snapshot::git
