/*
 * Hands one run to os::run and folds its result into the four kinds of PipedResult.
 */
#include "os/piped.h"

namespace orvo::os {

PipedResult run_piped(const PipedRun& run) {
  auto done = os::run(Program{.path = run.program,
                              .args = run.args,
                              .folder = run.folder,
                              .env = run.env,
                              .err = Stream::Null},
                      {.input = run.input,
                       .limit = run.run_limit,
                       .output_limit = run.output_limit,
                       .output_grace = run.output_wait,
                       .poll_step = run.poll_step});
  if (!done) {
    // A failure at any step other than the start is reported as PollFailed.
    return {done.error().step == RunFailure::Start ? PipedResult::Kind::NotStarted
                                                   : PipedResult::Kind::PollFailed,
            0, std::nullopt};
  }
  if (done->timed_out) return {PipedResult::Kind::TimedOut, 0, std::nullopt};
  PipedResult result{PipedResult::Kind::Ended, done->exit_code, std::nullopt};
  // When the wait for output ran out, the exit code still stands but the partial output is
  // dropped, so a caller never takes it for the whole.
  if (done->outputs_ended) result.output = std::move(done->out);
  return result;
}

}  // namespace orvo::os
