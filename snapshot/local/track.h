// Taking a snapshot of the work folder: the record's id, or an error.
//   Result<std::string> id = track(ctx);
// Outside git, file contents go into the folder's archive store (unchanged
// files are recognised by size and time and cost no read); in a git work tree
// they go into the private git store as a tree, and the record names that
// tree. One snapshot (or undo) runs at a time in the process: both hold
// snapshot_lock() for their whole run.
#pragma once

#include <mutex>
#include <string>

#include "base/error.h"
#include "snapshot/local/context.h"

namespace snapshot::local {

// A file modified this close before the previous snapshot started is read
// again even when its size and time are unchanged.
inline constexpr uint64_t kReuseWindowNs = 2'000'000'000;
// Collection run by a snapshot over its quota: half the quota, this grace.
inline constexpr std::chrono::seconds kSnapshotGrace{600};

std::mutex& snapshot_lock();

Result<std::string> track(const SnapshotContext& ctx);

}  // namespace snapshot::local
