// Carrying out one planned action of a knowledge sync run against the server,
// the work folder and the run's state, and writing what was done into the
// run's report. A change the server refuses as stale is no failure: it is
// recorded as a conflict (a changed file) or in `not_uploaded` (the rest).
#pragma once

#include "base/error.h"
#include "folders/knowledge/sync.h"

namespace orvo::filesync {

Result<void> apply_action(const SyncAction& action, SyncContext& ctx);

}  // namespace orvo::filesync
