// The browser as a process of its own, started and ended by process id.
//   start_detached(argv, pass) the program runner's detached start
//                             (os/program.h): a process of its own session,
//                             not this process's child, holding the
//                             descriptors of `pass` at 3, 4, ...; its id, or
//                             the system's reason it could not start
//   runs_with_argument(p, a)  process p is alive (not a zombie) and one of its
//                             arguments is exactly a: how a recorded id is
//                             known to still be the process it was
//   signal_process_group(p, s) signal s to the group p leads, or to p alone
//                             when it leads none
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "os/program.h"

namespace browser::launch {

using orvo::os::start_detached;
bool runs_with_argument(pid_t pid, std::string_view argument);
void signal_process_group(pid_t pid, int signal);

}  // namespace browser::launch
