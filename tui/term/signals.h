// Signals handled on a thread of their own. The signal handler only writes
// the signal's number into a pipe; one signal-waiting thread reads it and
// runs the callbacks registered for that signal, outside the handler, where
// they may take locks and allocate. The handler is installed with the first
// callback of a signal and the signal's earlier handling is put back when
// its last callback is removed.
//   watch_signal: registers a callback; its id, or an error when the pipe,
//     the thread or the handler could not be set up.
//   unwatch_signal: removes it; once this returns the callback is not
//     running and will not run again.
// Callbacks run one at a time and must not register or remove callbacks.
#pragma once

#include <functional>

#include "base/error.h"

namespace tui::term {

Result<int> watch_signal(int signo, std::function<void()> callback);
void unwatch_signal(int id);

}  // namespace tui::term
