// The process groups of the commands this runner started.
// Every command leads a process group of its own; the job table maps the
// command's process id to that group for as long as the command's process has
// not been reaped, so a group or process id in it can never belong to a
// stranger that reused the number.
//   register_job: a command that just started.
//   close_job: forgets a command, then reaps its process.
//   terminate_job_of: kills every process of a command's group.
//   kill_process_tree: the group and every descendant of the command, also
//     those that left the group (setsid), frozen first so none can escape by
//     starting more. Does nothing for an id that is not a live command of this
//     runner. True when the command is stopped or had already ended.
//   kill_child_tree: the same stop for a child that is no command (a run of
//     os/program.h), while it leads its own group and is not yet reaped.
//   in_runner_job: whether a process runs in a group one of our commands
//     started (also after the command itself ended, while the group lives).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace orvo::os {

void register_job(pid_t pid, uint64_t start_time);
// `reap` collects the ended process; the group stays known to
// in_runner_job while other members of it still run.
void close_job(pid_t pid, const std::function<void()>& reap);
bool terminate_job_of(uint32_t pid);
bool kill_process_tree(uint32_t pid);
bool kill_child_tree(pid_t pid);
bool in_runner_job(uint32_t pid);

// pidfd_open where the kernel has it, else -1.
int open_pidfd(pid_t pid);

}  // namespace orvo::os
