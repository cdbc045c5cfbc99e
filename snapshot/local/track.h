// Taking a snapshot of the work folder: the record's id, or an error.
//   Result<std::string> id = track(ctx);
//   Result<Tracked> t = track_reporting(ctx);   t->id, t->unkept
// A file whose content should have been stored and was not (its copy failed:
// a full disk, a file-size limit, an unreadable file; or the quota or the
// time ran out) is recorded as not kept and listed in `unkept`, at most
// kUnkeptListed of them in byte order.
// Outside git, file contents go into the folder's archive store (unchanged
// files are recognised by size and time and cost no read); in a git work tree
// they go into the private git store as a tree, and the record names that
// tree. One snapshot (or undo) runs at a time in the process: both hold
// snapshot_lock() for their whole run.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "remote/wire/reply.h"
#include "snapshot/local/context.h"

namespace snapshot::local {

// A file modified this close before the previous snapshot started is read
// again even when its size and time are unchanged.
inline constexpr uint64_t kReuseWindowNs = 2'000'000'000;
// Collection run by a snapshot over its quota: half the quota, this grace.
inline constexpr std::chrono::seconds kSnapshotGrace{600};

inline constexpr size_t kUnkeptListed = 200;

std::mutex& snapshot_lock();

struct Tracked {
  std::string id;
  std::vector<remote::wire::Lost> unkept;
};

Result<Tracked> track_reporting(const SnapshotContext& ctx);
Result<std::string> track(const SnapshotContext& ctx);

}  // namespace snapshot::local
