// Smaller operations on the private git store, and the path rules applied to
// every relative path taken from the server or from git.
//   hash_blob(store, bytes)        git's object id of a content
//   hash_paths(store, paths)       object ids of work-tree files, one git run
//   list_ignored / indexed_paths   ignored paths and the store index's paths under the prefix
//   ignored_listing, paths_under   the command of the one, the filter of the other
//   left_out_paths(store, paths)   secret paths plus those the user's repository ignores
//   repack_store(store, expiry)    repack, then prune older than the expiry when given
//   try_take_lock(path)            a lock file; a stale one (over an hour) is cleared
//   today_day_number()             whole days since 1970-01-01 UTC
//   is_clean_rel_path, parents_are_plain_dirs   path rules
//   store_index_lock()             the process-wide lock over a store index
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

using PathSet = std::set<std::string>;

Result<std::string> hash_blob(const GitStore& store, std::string_view content);
Result<std::vector<std::string>> hash_paths(const GitStore& store,
                                            const std::vector<std::string>& paths);
Result<std::vector<std::string>> list_ignored(const GitStore& store);
// The command list_ignored runs, against the store index or the given one.
GitCommand ignored_listing(const GitStore& store, const std::optional<std::string>& index = {});
Result<PathSet> indexed_paths(const GitStore& store);
// The paths of an index listing that indexed_paths keeps: the prefix itself
// and what lies below it; all of them for ".".
PathSet paths_under(const std::vector<std::string>& listing, std::string_view prefix);
Result<PathSet> left_out_paths(const GitStore& store, const std::vector<std::string>& paths);
Result<void> repack_store(const GitStore& store, const std::optional<std::string>& prune_expiry);

inline constexpr std::chrono::seconds kStaleLockAge{3600};
bool try_take_lock(const std::string& path);

uint64_t day_number(std::chrono::system_clock::time_point now);
uint64_t today_day_number();

bool is_clean_rel_path(std::string_view path);
bool parents_are_plain_dirs(const std::string& root, std::string_view rel);

// A std::mutex: a holder that unwinds releases it.
std::mutex& store_index_lock();

}  // namespace snapshot::git
