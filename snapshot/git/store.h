// The private git store beside a user's repository: where it lies, how it is
// made, and the test whether the repository ignores the work folder.
//   open_git_store(base, folder)   the store of the repository holding the folder, if any
//   folder_ignored(store)          the user's repository ignores the work folder
//   store_for_record / new_git_store   handles from known parts
//   path_key(path)                 20 hex digits naming a folder's store
//   init_store_repo(store)         makes sure the store exists and is set up (cheap when it does)
//   store_is_set_up(store)         init_store_repo would find nothing to do
//   ensure_raw_attributes(dir, top)    no content conversions in the store; true when the
//                                      user's repository had some (its index is then dropped)
//   clean_seeded_index(tree, dir)  removes secret paths from a store index seeded from the
//                                  user's, and clears its assume-unchanged and skip-worktree flags
// A store borrows the user's objects through its alternates file and never
// touches the user's index, HEAD, refs or configuration.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

inline constexpr std::string_view kRawAttributes =
    "* -text -filter -ident !eol !working-tree-encoding\n";

std::string path_key(std::string_view path);

std::optional<GitStore> open_git_store(const std::string& store_base, const std::string& folder);
bool folder_ignored(const GitStore& store);
GitStore store_for_record(const std::string& git_dir, const std::string& work_tree,
                          const std::string& prefix);
GitStore new_git_store(const std::string& git_dir, const std::string& work_tree);

Result<void> init_store_repo(const GitStore& store);
bool store_is_set_up(const GitStore& store);
Result<bool> ensure_raw_attributes(const std::string& git_dir,
                                   const std::optional<std::string>& top);
Result<void> clean_seeded_index(const std::string& work_tree, const std::string& git_dir);

// A path's entry exists (links not followed).
bool entry_exists(const std::string& path);
// Writes a whole file (created or truncated).
Result<void> write_file(const std::string& path, std::string_view bytes);

}  // namespace snapshot::git
