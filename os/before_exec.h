// Steps of a forked child before it starts a program, async-signal-safe (the
// parent may run threads, so nothing here allocates or takes a lock).
//   default_signals()           nothing blocked, every signal at its default
//   close_above_two_at_exec()   every descriptor past the standard three
//                               closes when the program starts (by hand
//                               where the kernel has no close_range)
//   close_at_exec_from(first)   the same for every descriptor from `first` on
#pragma once

namespace orvo::os {

void default_signals();
void close_above_two_at_exec();
void close_at_exec_from(int first);

}  // namespace orvo::os
