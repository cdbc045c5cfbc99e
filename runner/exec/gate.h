// The gate every write and edit passes before it touches a file: a stopped
// run, the read-only mode, the "edit" permission rules and, where no rule
// decided, the mode's approval test.
//   if (auto refused = exec::check_write(state, op.path, op.approved, op.run_id))
//     return *refused;
// Every refusal is an err reply with code "refused" and a fixed text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::exec {

inline constexpr std::string_view kStoppedRunText = "이 요청은 대화에서 중지됐습니다";

std::optional<remote::wire::Reply> check_write(RunnerState& state, std::string_view path,
                                               bool approved, int64_t run_id);

}  // namespace orvo::exec
