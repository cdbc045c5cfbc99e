/*
 * Compares and writes the mode under one hold of its lock, then reports through `say`, when one is
 * set, after the guard's block has ended.
 */
#include "runner/exec/modes.h"

#include "base/fill.h"

namespace orvo::exec {

namespace wire = remote::wire;

wire::reply::Mode set_mode_op(RunnerState& state, remote::Mode mode) {
  {
    auto current = state.mode.lock();
    // An equal mode passes and is announced again; a higher one is refused, and the reply carries
    // the mode still in force.
    if (mode > *current) return {false, *current, std::nullopt};
    *current = mode;
  }
  if (state.say) {
    state.say(remote::fill("실행 권한을 {} 내렸습니다", {remote::with_ro_particle(mode)}));
  }
  return {true, mode, std::nullopt};
}

wire::reply::Mode raise_mode_op(RunnerState& state, remote::Mode mode) {
  bool raised = false;
  {
    auto current = state.mode.lock();
    if (mode > *current) {
      *current = mode;
      raised = true;
    }
  }
  if (raised && state.say) state.say(raise_mode_note(mode, state.info.shell));
  // Accepted even when nothing was raised: asking for ReadOnly at Ask answers true with Ask.
  return {true, current_mode(state), std::nullopt};
}

std::string raise_mode_note(remote::Mode mode, remote::Shell shell) {
  const std::string name = remote::with_ro_particle(mode);
  if (mode == remote::Mode::Allowlist && shell == remote::Shell::Cmd) {
    return remote::fill(
        "실행 권한을 {} 올렸습니다. {}",
        {name,
         "이 컴퓨터(Windows cmd)에서는 허용 목록이 동작하지 않아, 권한을 올려도 명령마다 계속 "
         "묻습니다"});
  }
  return remote::fill("실행 권한을 {} 올렸습니다.", {name});
}

}  // namespace orvo::exec
