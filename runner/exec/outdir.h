// Export folders: one folder per run, "r<run id>" under the runner's private
// run folder, where commands leave files (its path is ORVO_OUT) for the
// server to fetch. Everything goes when the runner detaches.
//   out_folder_path(run_folder, -3)        "<run_folder>/r-3"
//   check_out_folder(path)                 a folder there, made one level deep
//   prepare_out_folder(state, run)         the run's folder, made when missing
//   prepare_out_reply / list_out / fetch_out / clear_out: the operations'
//   replies. Their texts are fixed and not masked; a fetched file's text is
//   handed back as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::exec {

inline constexpr std::string_view kOutFolderTaken = "내보내기 폴더 자리에 다른 것이 있습니다";

std::string out_folder_path(std::string_view run_folder, int64_t run_id);
Result<void> check_out_folder(const std::string& path);
Result<std::string> prepare_out_folder(RunnerState& state, int64_t run_id);

remote::wire::Reply prepare_out_reply(RunnerState& state, int64_t run_id);
remote::wire::Reply list_out(RunnerState& state, int64_t run_id);
remote::wire::Reply fetch_out(RunnerState& state, const remote::wire::op::FetchOut& op);
remote::wire::Reply clear_out(RunnerState& state, int64_t run_id);

}  // namespace orvo::exec
