// Keeping snapshot stores bounded: ref expiry in a private git store, the
// daily gate of each store, the sweep of the store base folder, and the
// detached threads that run them. Nothing here reports to the user; the
// threads drop every error.
//   snapshot::git::expire_refs(store, retention, quota)   drops refs older than the
//       retention, repacks (pruning once the store is a retention old), and when the
//       store is still over quota drops every ref before today
//   snapshot::git::delete_old_refs(store, cutoff_day)     deletes refs/orvo/<day>/... below it
//   snapshot::local::maintenance_due(archive_folder)      the daily gate; opening it stamps it
//   snapshot::local::sweep_stores(base, retention, quota, spared)
//       removes ".init-" leftovers and stores unused for longer than the retention, and
//       collects the others; the stores in `spared` (those of the folder being tracked)
//       are left alone
//   snapshot::local::git_upkeep(store, retention, quota)  what the git upkeep thread runs
//   snapshot::local::start_sweep_once(base, retention, quota, spared)
//       the sweep on a detached thread, once per process; one that found no
//       thread is tried again by the next call
//   snapshot::local::start_archive_upkeep / start_git_upkeep
//       the collection of one store on a detached thread
// Every function that measures an age takes the current time, for tests; the
// threads take it when they run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

Result<void> expire_refs(
    const GitStore& store, std::chrono::nanoseconds retention, uint64_t quota,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

Result<void> delete_old_refs(const GitStore& store, uint64_t cutoff_day);

}  // namespace snapshot::git

namespace snapshot::local {

// The grace every background collection gives to recent files.
inline constexpr std::chrono::seconds kUpkeepGrace{3600};
inline constexpr std::chrono::seconds kUpkeepInterval{86400};

// Process-wide, from 0: the content of the daily stamps and the unique part of
// a restore's temporary names.
uint64_t next_local_count();

// True at most once a day per store: when its stamp "tended" is missing or at
// least a day old and a new stamp could be written. A stamp that cannot be
// read, lies in the future or cannot be written keeps the gate closed.
bool maintenance_due(const std::string& archive_folder, std::chrono::system_clock::time_point now);

// `spared`: store folders directly in `base` that are never removed nor
// collected here.
void sweep_stores(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                  const std::vector<std::string>& spared,
                  std::chrono::system_clock::time_point now);

// Ref expiry and repacking of the private store (its error dropped), then the
// collection of its archive folder "orvo". What the git upkeep thread runs.
void git_upkeep(const git::GitStore& store, std::chrono::nanoseconds retention, uint64_t quota);

// The archive folder of a private git store.
std::string git_archive_folder(const git::GitStore& store);

// True for the call that started the sweep.
bool start_sweep_once(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                      std::vector<std::string> spared);
void start_archive_upkeep(const std::string& archive_folder, std::chrono::nanoseconds retention,
                          uint64_t quota);
void start_git_upkeep(const git::GitStore& store, std::chrono::nanoseconds retention,
                      uint64_t quota);

}  // namespace snapshot::local
