// One thread for the output pipes of every command: pump_pipe hands a pipe
// to it, which reads it into a capture in blocks of up to 8192 bytes as data
// arrives, and at its end (or a read error) closes it and calls `on_end`.
// Starting a thread per pipe costs more than a short command itself; where
// the shared thread cannot be had, each pipe gets a reader thread of its own,
// and the shared thread is tried again for the next pipe.
#pragma once

#include <functional>
#include <memory>

#include "base/error.h"
#include "runner/exec/capture.h"

namespace orvo::os {

// An error when the pipe could be given to no reader (no thread could be
// started for it); the pipe is then closed (the writer gets a broken pipe
// instead of blocking) and `on_end` is not called.
Result<void> pump_pipe(int fd, std::shared_ptr<OutputCapture> capture,
                       std::function<void()> on_end);

}  // namespace orvo::os
