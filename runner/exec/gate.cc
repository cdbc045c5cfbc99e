/*
 * Decides whether one write may go on: nullopt lets it pass, a reply carries the refusal. The
 * first check that refuses ends the call, in the order stopped run, mode, then the path's rule
 * verdict. The caller's approval is looked at only in that last step, so it cannot lift a stop,
 * the read-only mode or a Denied verdict.
 */
#include "runner/exec/gate.h"

#include <string>

#include "remote/approval/perm.h"
#include "remote/approval/write_approval.h"
#include "runner/exec/dispatch.h"

namespace orvo::exec {

namespace wire = remote::wire;

std::optional<wire::Reply> check_write(RunnerState& state, std::string_view path, bool approved,
                                       int64_t run_id) {
  auto refuse = [](std::string text) { return err_reply(wire::ErrCode::Refused, std::move(text)); };
  if (run_stopped(state, run_id)) return refuse(std::string(kStoppedRunText));
  const remote::Mode mode = current_mode(state);
  if (mode == remote::Mode::ReadOnly) {
    return refuse("이 컴퓨터의 실행 권한이 '읽기 전용'이라 파일을 쓰지 않습니다");
  }
  const auto verdict = check_path_rule(state, "edit", path);
  using Kind = remote::perm::PermVerdict::Kind;
  constexpr std::string_view kNeedsApproval = "승인이 필요한 쓰기입니다";
  switch (verdict.kind) {
    case Kind::Denied:
      return refuse(verdict.message);
    case Kind::Ask:
      if (approved) return std::nullopt;
      return refuse(std::string(kNeedsApproval));
    case Kind::Covered:
      // An allow rule that matched lets the write go on; with no rule at all
      // the mode's approval test decides.
      if (verdict.covered || approved || !remote::edit::write_needs_approval(mode, path)) {
        return std::nullopt;
      }
      return refuse(std::string(kNeedsApproval));
  }
  return std::nullopt;
}

}  // namespace orvo::exec
