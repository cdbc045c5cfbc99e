// One run of a program that reads its input from us and answers on its
// standard output, with limits on time and output:
//
//   folders::PipedResult r = os::run_piped(run);
//
// The program starts like every command (spawn.h: a process group of its
// own, in the job table) with the environment given and standard error
// discarded. A thread writes the input and closes the pipe; another reads
// the output up to the limit. The child is checked every poll step; past the
// run limit it is stopped with everything it started. Once it has ended, the
// output is waited for at most the output wait (something it started may
// still hold the pipe).
// The record types belong to the folder services' view of the platform
// until the platform layer has its own place below them.
#pragma once

#include "folders/platform.h"

namespace orvo::os {

folders::PipedResult run_piped(const folders::PipedRun& run);

}  // namespace orvo::os
