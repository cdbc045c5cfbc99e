// Writing a snapshot of the work tree into the private store as a git tree.
//   write_snapshot_tree(store)        brings the store index up to the work tree and
//                                     returns the id of the tree written
//   write_snapshot_tree_listed(store) the same, with the index's listings when unchanged
//   update_snapshot_ref(store, tree)  keeps the tree reachable as refs/orvo/<day>/<tree>
//   is_big_file(store, path)          a regular file over kBigFileBytes
//   is_special_file(store, path)      neither file, folder nor link (a FIFO, socket or
//                                     device): never handed to git, which would block or fail
// Secret paths, paths the user's repository ignores, paths the snapshot
// ignore rules skip and big untracked files never enter a tree. The store
// index is replaced whole by a rename, so a failed write leaves the last good
// one. After a write, packing starts in the background at most every 600 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

inline constexpr uint64_t kBigFileBytes = 2097152;

Result<std::string> write_snapshot_tree(const GitStore& store);

// What indexed_paths and list_ignored answer for a store index.
struct IndexListings {
  PathSet indexed;
  std::vector<std::string> ignored;
};
// The tree id, and the listings of the index written when the write could
// take them beforehand: when it left the index's entries as they were.
struct WrittenTree {
  std::string tree;
  std::optional<IndexListings> listings;
};
Result<WrittenTree> write_snapshot_tree_listed(const GitStore& store);
Result<void> update_snapshot_ref(const GitStore& store, std::string_view tree);
bool is_big_file(const GitStore& store, std::string_view path);
bool is_special_file(const GitStore& store, std::string_view path);

// The gate of the background packing: true (and the instant recorded) when
// no packing was started in the 600 seconds before `now`.
bool take_upkeep_turn(std::chrono::steady_clock::time_point now);

}  // namespace snapshot::git
