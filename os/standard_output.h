// Whether what the program wrote to standard output got there.
//
//   os::watch_standard_output();                   // once, before any output
//   ...
//   return os::settle_standard_output(code);       // at the end of the process
//
// The stream drops its buffer and forgets why when a write fails, so the
// watch notes the first failure's reason as it happens. At the end the
// stream is flushed and a copy of its descriptor closed (some file systems
// report a failed write only then). A failure is reported on standard error
// as "orvo: 표준 출력에 쓰지 못했습니다: {reason}" and turns the exit code 0
// into 1. A reader that went away (`orvo … | head -1`) is no failure: the
// process ends quietly with its own code, as it does when the broken-pipe
// signal ends it.
#pragma once

#include "base/error.h"

namespace orvo::os {

void watch_standard_output();
// Flushes standard output and checks that everything written reached it;
// the failure's error, or success (also when the reader went away).
Result<void> finish_standard_output();
// finish_standard_output, its failure reported; the code to end with.
int settle_standard_output(int code);

}  // namespace orvo::os
