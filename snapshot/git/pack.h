// Packing of a private store's loose objects, and the store's upkeep lock.
//   pack_objects(store)              gathers the loose objects (and, from 16 packs on, all
//                                    packs) into one new pack; deletes what it gathered only
//                                    after every object was found in the new pack
//   pack_index_objects(store, idx)   the object ids listed by a pack's ".idx" file
//   UpkeepLock::take(store)          the lock file "orvo-pack.lock" in the git folder; at most
//                                    one upkeep job works on a store, across processes too
// Both upkeep jobs (packing here, ref expiry in snapshot/upkeep.h) run on detached
// background threads whose callers drop their results.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "snapshot/git/run.h"

namespace snapshot::git {

inline constexpr size_t kPackCountThreshold = 16;
inline constexpr size_t kLooseObjectThreshold = 2048;

// Held while an upkeep job works on a store; the lock file is deleted when
// the holder goes away, whatever the job's result.
class UpkeepLock {
 public:
  // None when another job holds the store; a lock file left over more than
  // an hour is cleared by the attempt that finds it, which still gets none.
  static std::optional<UpkeepLock> take(const GitStore& store);

  UpkeepLock(UpkeepLock&& other) noexcept;
  UpkeepLock& operator=(UpkeepLock&&) = delete;
  ~UpkeepLock();

 private:
  explicit UpkeepLock(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::string upkeep_lock_path(const GitStore& store);

Result<void> pack_objects(const GitStore& store);

Result<std::vector<std::string>> pack_index_objects(const GitStore& store,
                                                    const std::string& idx_path);

}  // namespace snapshot::git
