/*
 * Decides what Ctrl-C does in the line chat and reports when the local runner's poll loop fails.
 * The interrupt handler and the follow loop meet in the shared StopRecord: the handler reads its
 * busy flag and sets stop_requested. The runner link is shared in the same way between the handler
 * and the watching thread.
 */
#include "chat/interrupt.h"

#include <chrono>
#include <functional>
#include <ostream>

#include "base/thread.h"
#include "os/interrupt.h"
#include "remote/texts/text.h"
#include "runner/connect/attach.h"

namespace orvo::chat {

uint64_t now_ms_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

PressAction record_press(StopRecord& record, uint64_t now_ms) {
  // The exchange stores this press whatever the outcome, so the next gap is measured from here.
  // With busy set, presses at 1000000 and 1001500 leave a gap of 1500 ms and the second one exits.
  const uint64_t previous = record.last_press_ms.exchange(now_ms);
  // The subtraction is unsigned; without the test, a clock set back would wrap to a huge gap and
  // look like a fresh first press.
  const uint64_t gap = now_ms > previous ? now_ms - previous : 0;
  if (record.busy.load() && gap > kSecondPressMs) {
    record.stop_requested.store(true);
    return PressAction::StopTurn;
  }
  return PressAction::Exit;
}

void on_line_interrupt(StopRecord& record, const std::shared_ptr<connect::RunnerLink>& runner) {
  if (record_press(record, now_ms_since_epoch()) == PressAction::StopTurn) {
    std::cerr << "\n지금 일을 멈춥니다. 끝내려면 Ctrl-C 를 한 번 더 누릅니다.\n";
    std::cerr.flush();
    return;
  }
  // Detaching has to come before exit_now, which ends the process.
  if (runner) connect::stop_and_detach(*runner);
  std::cerr << "\n끝냅니다.\n";
  os::exit_now(kInterruptExitCode);
}

Result<void> install_line_interrupt(std::shared_ptr<StopRecord> record,
                                    std::shared_ptr<connect::RunnerLink> runner) {
  // The handler owns a share of both objects, so they stay valid for as long as it is installed.
  return os::on_each_interrupt([record = std::move(record), runner = std::move(runner)] {
    on_line_interrupt(*record, runner);
  });
}

namespace {

void say_runner_stopped(const Error& e, std::ostream& err) {
  err << "로컬 러너가 멈췄습니다: " << text::expand_style_marks(e.render(), false) << "\n";
  err.flush();
}

}  // namespace

void watch_local_runner(std::shared_ptr<connect::RunnerLink> runner, std::ostream& err) {
  Result<void> polled = connect::poll_jobs(runner);
  if (!polled) say_runner_stopped(polled.error(), err);
}

void start_runner_watch(std::shared_ptr<connect::RunnerLink> runner, std::ostream& err) {
  Result<void> started = start_detached("로컬 러너", watch_local_runner, runner, std::ref(err));
  if (started) return;
  // The runner is dereferenced here, so callers must pass a link that is not null.
  connect::stop_and_detach(*runner);
  say_runner_stopped(started.error(), err);
}

}  // namespace orvo::chat
