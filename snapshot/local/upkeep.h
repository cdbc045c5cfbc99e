// Removing old snapshot material in the background, so a snapshot never
// waits for it.
//   maintenance_due(store)        the store's daily gate (stamp file "tended")
//   sweep_stores(base, retention, quota, keep)   old stores removed, the others collected
//   start_sweep_once(base, ...)   the sweep on a detached thread, once per process
//   start_archive_upkeep / start_git_upkeep   detached collection of one store
// Nothing here reports an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "snapshot/git/run.h"

namespace snapshot::local {

inline constexpr std::chrono::seconds kBackgroundGrace{3600};

bool maintenance_due(const std::string& store);

// `keep`: names in the base folder that are never removed (the stores of the
// folder being snapshotted); they are still collected.
void sweep_stores(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                  const std::set<std::string>& keep);

// True for the call that started the sweep.
bool start_sweep_once(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                      std::set<std::string> keep);

void start_archive_upkeep(const std::string& store, std::chrono::nanoseconds retention,
                          uint64_t quota);
void start_git_upkeep(const git::GitStore& git, const std::string& archive,
                      std::chrono::nanoseconds retention, uint64_t quota);

}  // namespace snapshot::local
