// A system-call filter that keeps a program's hands off every terminal and,
// asked, off every process but its own. Under it the program, and
// everything it starts, can
//   - make no terminal request that changes or acts on a terminal (its
//     settings, size, input, hang-up, owner, foreground group), but those
//     that read and those on the descriptor alone (non-blocking,
//     close-on-exec), nor any of a console's keyboard, screen or switching;
// and with Keep::TerminalsAndProcesses
//   - send no signal at all, whatever it names (a process, a thread, a
//     group, every process, a process descriptor), nor direct one through
//     a descriptor (F_SETOWN, F_SETOWN_EX, F_SETSIG and the ioctl forms);
//     the kernel's own signals (a broken pipe, a child's end) still come;
//   - trace nothing, read or write no other process's memory, take no other
//     process's descriptors, compare none (kcmp), watch none
//     (perf_event_open), open no process descriptor;
//   - change the limits, priority or scheduling of no process but itself;
//   - not leave its session and process group (setsid, setpgid), so that
//     everything it starts can be told by its group.
// A filter compares numbers only: it cannot tell a thread of ours from one
// of the program's, so none is named at all. Calls of another ABI (32-bit
// calls on a 64-bit system) end the program.
//
//   if (const int err = keep_hands_off(Keep::TerminalsAndProcesses)) ...;
//   // then exec
//
// keep_hands_off installs the filter on the calling process, which must be
// single-threaded (a forked child before exec), after setting no_new_privs
// (the program gains no privilege through a set-user-id file either): 0, or
// the errno of the step that failed (ENOSYS on a processor it has no
// filter for). Async-signal-safe: it allocates nothing.
#pragma once

namespace orvo::os {

enum class Keep { Terminals, TerminalsAndProcesses };

int keep_hands_off(Keep what);

}  // namespace orvo::os
