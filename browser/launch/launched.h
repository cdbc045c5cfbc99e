// The browsers this process started, so that what only they may use (the
// runner's egress guard) can tell them from every other process. Each is
// known by its process id and its start time: a process that later gets the
// same id is never taken for it.
//   note_launched(pid)    a browser just started
//   launched_browsers()   those of them that still run
//   was_launched(pid)     whether pid is one of them
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace browser::launch {

struct Launched {
  pid_t pid = 0;
  uint64_t start_time = 0;  // clock ticks after boot, as /proc tells it
};

void note_launched(pid_t pid);
std::vector<Launched> launched_browsers();
bool was_launched(pid_t pid);

}  // namespace browser::launch
