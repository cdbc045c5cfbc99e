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
// Leftovers: a finished command's group is remembered until it is empty, and
// the runner is a child subreaper, so what its commands started and left
// (`cmd &`, nohup, a double fork, setsid) comes back to it as its child.
//   become_runner_process: the subreaper, and ignore_file_size_signal.
//   ignore_file_size_signal: SIGXFSZ ignored for the whole process, so that
//     a write past the file-size limit fails with the system's reason (EFBIG)
//     like a full disk instead of killing us; children get the default.
//   reap_orphans: reaps the processes that came back to us and ended.
//   stop_leftovers: stops every remembered group that still has members and
//     every process that came back, each with its descendants, frozen first;
//     waits for those that came back; gives how many processes it stopped.
//   note_started_child: os/program.h tells every child it starts, with the
//     lock of child_starts() held across the start, so that a child of ours
//     is never taken for one that came back; note_let_go the same for a
//     detached program, which may come back but is no leftover.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace orvo::os {

void register_job(pid_t pid, uint64_t start_time);
// `reap` collects the ended process; the group stays known to
// in_runner_job while other members of it still run.
void close_job(pid_t pid, const std::function<void()>& reap);
bool terminate_job_of(uint32_t pid);
bool kill_process_tree(uint32_t pid);
bool kill_child_tree(pid_t pid);
bool in_runner_job(uint32_t pid);

bool become_runner_process();
void ignore_file_size_signal();
void reap_orphans();
size_t stop_leftovers();
std::unique_lock<std::mutex> child_starts();
void note_started_child(const std::unique_lock<std::mutex>& held, pid_t pid);
void note_let_go(const std::unique_lock<std::mutex>& held, pid_t pid);

// pidfd_open where the kernel has it, else -1.
int open_pidfd(pid_t pid);

}  // namespace orvo::os
