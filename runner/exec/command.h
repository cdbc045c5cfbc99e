// Running a shell command for the agent (the exec operation). Before anything
// runs, the command passes a fixed road of checks, the first refusal ending
// it: stopped run, read-only mode, the text itself, the hard blocks, the
// protection of other work, the permission rules and the mode's approval
// test; a kill naming only this runner's background commands stops them
// instead of running; then the limits (4 foreground commands, 8 background
// ones of which 3 in one conversation), the working folder and the run's
// export folder. The command then runs in the background (answered at once
// with its bg-N record) or in the foreground under its time limit and output
// cap; a kept foreground command that outlives its time limit is handed over
// to the background.
//
//   wire::ExecOut out = exec::run_command(state, exec_op);
//
// Every answer that is not a refusal also carries the conversation's
// background commands that ended since the last such answer. Refusal texts
// are fixed and not masked; output and command texts are.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/shell.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::exec {

inline constexpr size_t kCommandOutputCap = 262144;
inline constexpr size_t kLongestCommand = 16384;
inline constexpr size_t kMaxForegroundCommands = 4;
inline constexpr uint64_t kLongestTimeoutSeconds = 600;

inline constexpr std::string_view kReadOnlyCommandText =
    "이 컴퓨터의 실행 권한이 '읽기 전용'입니다";
inline constexpr std::string_view kUnusableCommandText =
    "명령이 비었거나 쓸 수 없는 글자가 있습니다";
inline constexpr std::string_view kAskRuleText =
    "승인이 필요한 명령입니다(권한 규칙이 확인을 요구합니다)";
inline constexpr std::string_view kNotAllowedText =
    "승인이 필요한 명령입니다(허용 목록에 없습니다)";
inline constexpr std::string_view kTooManyCommandsText =
    "이 컴퓨터에서 동시에 도는 명령이 많습니다. 앞의 명령이 끝난 뒤 다시 하세요";

remote::wire::ExecOut run_command(RunnerState& state, const remote::wire::op::Exec& op);

// An answer that only carries the reason for not running.
remote::wire::ExecOut refused_exec_out(std::string text);
// The refusal of a hard-blocked command, with advice for a kill by a pattern
// that would also hit this runner.
std::string hard_block_text(std::string_view reason, remote::Shell shell);
// 0 reads as 1 second, anything above 600 as 600.
std::chrono::seconds command_timeout(uint64_t timeout_s);
// One "백그라운드 bg-{id}(PID {pid})을 껐습니다" line per job.
std::string stopped_jobs_text(const std::vector<remote::wire::BgJob>& jobs);

}  // namespace orvo::exec
