// Mode changes the server asks for: set_mode only lowers (or keeps) the mode,
// raise_mode only raises it; each says the change to the person at the runner.
//   wire::reply::Mode r = exec::set_mode_op(state, Mode::Ask);   // {accepted, mode}
//   exec::raise_mode_note(Mode::Allowlist, Shell::Cmd)           // the text said
#pragma once

#include <string>

#include "remote/shell/shell.h"
#include "remote/wire/mode.h"
#include "remote/wire/reply.h"
#include "runner/exec/state.h"

namespace orvo::exec {

remote::wire::reply::Mode set_mode_op(RunnerState& state, remote::Mode mode);
remote::wire::reply::Mode raise_mode_op(RunnerState& state, remote::Mode mode);
std::string raise_mode_note(remote::Mode mode, remote::Shell shell);

}  // namespace orvo::exec
