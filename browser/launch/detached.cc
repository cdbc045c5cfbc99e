#include "browser/launch/detached.h"

#include <signal.h>

#include <algorithm>

#include "os/proc.h"

namespace browser::launch {

bool runs_with_argument(pid_t pid, std::string_view argument) {
  if (pid <= 0) return false;
  // A process that ends, or is reaped, while it is read is no longer the
  // one it was: every read of it then comes back none.
  const auto stat = orvo::os::read_proc_stat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return false;
  const auto args = orvo::os::read_command_line(pid);
  return args && std::ranges::find(*args, argument) != args->end();
}

void signal_process_group(pid_t pid, int signal) {
  if (pid <= 0) return;
  const auto stat = orvo::os::read_proc_stat(pid);
  if (stat && stat->pgrp == pid)
    (void)kill(-pid, signal);
  else
    (void)kill(pid, signal);
}

}  // namespace browser::launch
