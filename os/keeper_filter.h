// A system-call filter that keeps a program's hands off two processes, the
// one that keeps it and the one that runs it: under it the program, and
// everything it starts, can
//   - send either no signal: not by its id, its process group or to
//     every process (kill -1), not to one of its threads, not through a
//     process descriptor, and not as the owner of a descriptor's signals
//     (F_SETOWN and its ioctl forms);
//   - not trace either, read or write its memory, or take its descriptors;
//   - not change their limits (a CPU limit ends a process with a signal).
// Aimed anywhere else, those calls work as ever, but those that name their
// target only by a descriptor (pidfd_send_signal) or a structure the filter
// cannot read (F_SETOWN_EX): the program gets EPERM for them. Calls of
// another ABI (32-bit calls on a 64-bit system) end the program.
//
//   if (const int err = keep_hands_off({keeper, keeper}, {runner, runner_group})) ...;  // exec
//
// keep_hands_off installs the filter on the calling process, which must be
// single-threaded (a forked child before exec), after setting no_new_privs
// (the program gains no privilege through a set-user-id file either): 0, or
// the errno of the step that failed (ENOSYS on a processor it has no
// filter for). Async-signal-safe: it allocates nothing.
#pragma once

#include <sys/types.h>

namespace orvo::os {

struct Kept {
  pid_t pid = 0;    // none when 1 or less
  pid_t group = 0;  // none when 1 or less
};

int keep_hands_off(const Kept& keeper, const Kept& runner = {});

}  // namespace orvo::os
