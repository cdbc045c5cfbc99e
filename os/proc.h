// Process queries, answered from /proc.
//   list_processes: every process id with its executable's file name.
//   process_image_path: one process's executable path and command line, or
//     why it cannot be had (no such process, unreadable).
//   read_command_line: one process's arguments as it shows them.
//   read_proc_stat / all_proc_stats: the parent, group, session and start
//     time of processes, for walking process trees and telling a process from
//     a later one that reuses its id.
//   child_proc_stats: the stat of this process's own children (zombies
//     too), from the kernel's per-thread child lists, without walking every
//     process; none where the kernel keeps no such lists.
//   descendants_of: every process below one in the parent tree.
//   join_command_line: arguments as one line a POSIX shell reads back.
// A process that ends, or is reaped, while its files are read is none (or
// missing from a list), never a fault.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace orvo::os {

struct ProcessEntry {
  uint32_t pid = 0;
  std::string name;  // file name of the executable, such as "bash"
};

// None when /proc cannot be listed. Ordered by process id.
std::optional<std::vector<ProcessEntry>> list_processes();

struct ProcessImage {
  std::string image_path;
  std::optional<std::string> command_line;
};

enum class ProcessLookupError { NoSuchProcess, Unreadable };

// The command line is none when the process shows none (a zombie, a kernel
// thread) or it cannot be read; that never fails the whole call.
std::expected<ProcessImage, ProcessLookupError> process_image_path(uint32_t pid);

// Empty for a process that shows none (a zombie, a kernel thread); none when
// it cannot be read (gone, another user's, longer than 1 MiB).
std::optional<std::vector<std::string>> read_command_line(pid_t pid);

struct ProcStat {
  pid_t pid = 0;
  char state = '?';
  pid_t ppid = 0;
  pid_t pgrp = 0;
  pid_t session = 0;
  uint64_t start_time = 0;  // clock ticks after boot
};

std::optional<ProcStat> read_proc_stat(pid_t pid);
std::vector<ProcStat> all_proc_stats();
// A child may be missed while the lists change under the read (the kernel
// lists them by position); one that stays is found by the next call.
std::optional<std::vector<ProcStat>> child_proc_stats();

// Processes whose chain of parents leads to `root`, parents before children;
// `root` itself is not in the list.
std::vector<ProcStat> descendants_of(pid_t root, const std::vector<ProcStat>& table);

std::string join_command_line(const std::vector<std::string>& args);

}  // namespace orvo::os
