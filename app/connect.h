// `orvo connect`: serve a folder as a runner, on a terminal or for an IDE.
//
//   run_connect(options)      the stored login; a banner, then one line per
//                             job until Ctrl-C (exit 130) or a lost session
//   run_connect_ide(options)  the session from the first line of standard
//                             input; JSON event lines on standard output; ends
//                             with a detach line or the end of standard input
//                             (exit 0), Ctrl-C (exit 130) or a lost session
//
// Ctrl-C, and the terminal closing or the process being asked to end, run on
// a thread of their own: they stop and detach the runner when it is
// registered and end the process.
#pragma once

#include "app/options.h"
#include "base/error.h"

namespace orvo::connect {

Result<void> run_connect(const ConnectOptions& options);
Result<void> run_connect_ide(const ConnectOptions& options);

}  // namespace orvo::connect
