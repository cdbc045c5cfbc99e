// Ctrl-C of the line chat and the thread that runs its local runner.
//
// A press while a turn is followed only asks the follow loop to stop that
// turn ("지금 일을 멈춥니다..." on standard error); a press while nothing runs,
// or a second press within 2000 ms of the previous one, detaches the runner
// (when there is one), writes "끝냅니다." and ends the process with 130.
//
//   chat::install_line_interrupt(state.stop, link);
//   chat::start_runner_watch(link, std::cerr);
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "base/error.h"
#include "chat/state.h"
#include "runner/connect/link.h"

namespace orvo::chat {

inline constexpr int kInterruptExitCode = 130;
inline constexpr uint64_t kSecondPressMs = 2000;

enum class PressAction { StopTurn, Exit };

// Records the press at `now_ms` and says what it does.
PressAction record_press(StopRecord& record, uint64_t now_ms);
// Milliseconds since 1970, 0 before it.
uint64_t now_ms_since_epoch();
// The handler body for one press; exits the process for PressAction::Exit.
void on_line_interrupt(StopRecord& record, const std::shared_ptr<connect::RunnerLink>& runner);
// Installs on_line_interrupt for every Ctrl-C; an error when it could not be.
Result<void> install_line_interrupt(std::shared_ptr<StopRecord> record,
                                    std::shared_ptr<connect::RunnerLink> runner);
// Runs the runner's poll loop; an error ends it with one line on `err`:
// "로컬 러너가 멈췄습니다: " and the error's chain.
void watch_local_runner(std::shared_ptr<connect::RunnerLink> runner, std::ostream& err);
// watch_local_runner on a thread of its own; when none can be started, the
// runner leaves the server at once, with the same line on `err`. `err` must
// outlive the thread.
void start_runner_watch(std::shared_ptr<connect::RunnerLink> runner, std::ostream& err);

}  // namespace orvo::chat
