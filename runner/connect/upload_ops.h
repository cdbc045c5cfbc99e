// The runner's two upload operations, answered on the job thread with the
// link's server client:
//   run_upload_op(client, state, host, namespace, plan_hash)   sends the work
//     folder (folders/upload) and answers "uploaded" with the counts and the
//     finish answer's resource_id, run_id and message, or "err" (code other)
//     with the whole error chain
//   plan_op(state, own)   collects without sending and answers "planned" with
//     the plan summary; a folder that cannot be collected answers "err"
// `own` holds the runner's own secrets (held_secrets of the link): masked in
// every text that goes, and counted like the masker's finds, so the plan and
// the upload agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::upload {

remote::wire::Reply run_upload_op(const client::Client& c, const exec::RunnerState& state,
                                  const std::string& host, int64_t namespace_id,
                                  const std::optional<std::string>& plan_hash,
                                  const std::vector<std::string>& own);

remote::wire::Reply plan_op(const exec::RunnerState& state, const std::vector<std::string>& own);

}  // namespace orvo::upload
