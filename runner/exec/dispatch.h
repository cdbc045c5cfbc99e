// The operation executor: one Op in, one Reply out, never a failure as a
// whole. run_op applies the size limits and the checks that come before each
// operation (read rule, stopped runs, mode), calls the code that does the work
// and shapes the answer.
//
//   wire::Reply r = exec::run_op(*state, std::move(job.op));
//
//   apply_limits      clamps the members that have a cap (read 8 MiB, search
//                     2000 lines, find_name 100, glob 2000, list 5000,
//                     dot_scan 300, bg_read 32 KiB); nothing else changes
//   check_read_rule   none when the permission rules let a path be read, else
//                     the refusal reply
//   error_reply       err "other" with the whole error chain, masked
//   patch_reply       a snapshot patch as sent: masked, then cut to 256 KiB
//   commits_reply     which of the given hashes name commits of the folder
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::exec {

inline constexpr uint64_t kReadCap = 0x800000;
inline constexpr uint64_t kSearchLinesCap = 2000;
inline constexpr uint64_t kFindNameCap = 100;
inline constexpr uint64_t kGlobCap = 2000;
inline constexpr uint64_t kListCap = 5000;
inline constexpr uint64_t kDotScanCap = 300;
inline constexpr uint64_t kBgReadCap = 0x8000;
inline constexpr size_t kCommitsLooked = 10;

// The dot folders a dot_scan looks into, in order.
inline constexpr std::string_view kDotFolders[] = {".orvo", ".claude", ".opencode", ".agents",
                                                   ".codex"};

remote::wire::Reply run_op(RunnerState& state, remote::wire::Op op);

void apply_limits(remote::wire::Op& op);
std::optional<remote::wire::Reply> check_read_rule(RunnerState& state, std::string_view path);
remote::wire::Reply error_reply(const Error& error);
remote::wire::Reply patch_reply(std::string_view patch);
remote::wire::Reply commits_reply(RunnerState& state, const std::vector<std::string>& hashes);
// The dot folders that pass the read rule, in order.
std::vector<std::string> readable_dot_folders(RunnerState& state);

// Shorthands for err replies.
remote::wire::Reply err_reply(remote::wire::ErrCode code, std::string message);
// The reply of an operation whose part of the runner is not in this build.
remote::wire::Reply not_built_reply(std::string_view op_name);

}  // namespace orvo::exec
