// Ctrl-C for commands that stay connected until the user stops them.
//   on_interrupt(closure): from now on an interrupt (SIGINT, what the
//     terminal sends for Ctrl-C) runs the closure once, on a thread of its
//     own; the signal handler itself only wakes that thread. Later interrupts
//     are swallowed. The first registration of the process wins; an error
//     when it could not be installed (no pipe, no thread, no handler), and
//     then an interrupt does what it did before.
//   on_each_interrupt(closure): the same, but the closure runs for every
//     interrupt, one after the other on that thread (presses while it runs
//     wait their turn). Use one of the two in a process, not both.
//   exit_now(code): flushes the standard streams and ends the process at
//     once, without destructors or exit handlers, so that a thread may end it
//     while others are still in the middle of a request; output that did not
//     reach standard output is reported and ends it with 1 instead of 0
//     (os/standard_output.h).
#pragma once

#include <functional>

#include "base/error.h"

namespace orvo::os {

Result<void> on_interrupt(std::function<void()> closure);
Result<void> on_each_interrupt(std::function<void()> closure);
[[noreturn]] void exit_now(int code);

}  // namespace orvo::os
