// Reading and comparing trees of the private store.
//   list_tree(store, tree)                    path -> (mode, object id), recursive
//   changed_paths(store, from, to)            paths that differ, minus those left out
//   listing_changes(store, from, to)          the same, of two listings already read
//   diff_rows(store, from, to, paths)         status and line counts of the requested paths
//   tree_file_patch(store, from, to, path)    git's patch of one path
// Tree ids pass check_tree_id first. Secret paths and paths the user's
// repository ignores are never reported or patched.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

struct TreeEntry {
  std::string mode;  // as git prints it
  std::string id;

  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

using TreeListing = std::map<std::string, TreeEntry>;

struct TreeDiffRow {
  std::string path;
  std::string status;  // "added", "deleted" or "modified"
  uint64_t additions = 0;
  uint64_t deletions = 0;
  bool binary = false;

  friend bool operator==(const TreeDiffRow&, const TreeDiffRow&) = default;
};

Result<TreeListing> list_tree(const GitStore& store, std::string_view tree);
Result<std::vector<std::string>> changed_paths(const GitStore& store, std::string_view from,
                                               std::string_view to);
// Byte order of paths; no git run unless some path differs and the user's
// repository is asked which of them it ignores.
Result<std::vector<std::string>> listing_changes(const GitStore& store, const TreeListing& from,
                                                 const TreeListing& to);
Result<std::vector<TreeDiffRow>> diff_rows(const GitStore& store, std::string_view from,
                                           std::string_view to,
                                           const std::vector<std::string>& paths);
Result<std::string> tree_file_patch(const GitStore& store, std::string_view from,
                                    std::string_view to, std::string_view path);

// One count field of a numstat line: digits with an optional leading '+';
// anything else, or a value past 64 bits, reads as 0.
uint64_t parse_count(std::string_view field);

}  // namespace snapshot::git
