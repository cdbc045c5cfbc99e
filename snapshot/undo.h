// Taking changes back: undo plans from the server, and plain restores.
//   Result<UndoReport> r = apply_undo(ctx, plan, apply, overwrite);
//   Result<void> r = restore_files(ctx, {{file, record id}, ...});
// A restore fails with kNotRestored and the files (in byte order) that did
// not come back: those the engine failed to write and those the record did
// not keep or that expired.
// An undo opens the plan's records, sorts every item into already in place,
// lost (with its reason), conflict (changed outside the plan's spans) or a
// step for the restore engine, and with `apply` hands the steps over
// (conflicts only with `overwrite`). The report's `lost` list holds at most
// kLostListed paths in byte order; `lost_total` counts them all. Both hold
// snapshot_lock() for their whole run.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "remote/wire/records.h"
#include "remote/wire/reply.h"
#include "snapshot/local/context.h"

namespace snapshot::local {

inline constexpr size_t kLostListed = 200;
inline constexpr std::string_view kNotRestored = "되돌리지 못한 파일: ";

Result<remote::wire::UndoReport> apply_undo(const SnapshotContext& ctx,
                                            const remote::wire::UndoPlan& plan, bool apply,
                                            bool overwrite);

Result<void> restore_files(const SnapshotContext& ctx,
                           const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace snapshot::local
