// Console queries and the console-close hook.
//   flush_console_input: discards typed-ahead terminal input; true when some
//     was waiting. Redirected input is left alone (false).
//   on_console_close: runs a closure once when the terminal hangs up or the
//     process is asked to end (SIGHUP, SIGTERM), on a thread of its own; the
//     signal's earlier handling follows once it returned or 5 seconds passed,
//     normally ending the process. The first registration of the process
//     wins; a signal the process ignores (nohup) stays ignored. An error
//     when the hook could not be set up (no pipe, no thread): the signals
//     then do what they did before.
//   looks_mangled_by_pipe: a piped line whose Korean letters a console code
//     page turned into question marks.
//   enable_terminal_output, discard_console_input, in_classic_console: small
//     console facts.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"

namespace orvo::os {

bool flush_console_input();
// The same for any descriptor: false when it is not a terminal.
bool flush_terminal_input(int fd);

Result<void> on_console_close(std::function<void()> closure);

bool looks_mangled_by_pipe(std::string_view text);

// Whether standard output is a terminal (terminals here take escape
// sequences as they are).
bool enable_terminal_output();
void discard_console_input();
// True when neither WT_SESSION nor TERM_PROGRAM is set (even to "").
bool in_classic_console();

}  // namespace orvo::os
