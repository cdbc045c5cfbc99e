// The browser as a process of its own, started and ended by process id.
//   start_detached(argv)      runs the program at argv[0] (a path; PATH is not
//                             searched) with the rest as its arguments, in a
//                             new session and process group with no
//                             controlling terminal, standard streams on
//                             /dev/null, no other descriptor inherited and
//                             every signal at its default. The started
//                             process is not this process's child and no
//                             handle of it is kept. Gives its process id, or
//                             the system's reason it could not start.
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

#include "remote/error.h"

namespace browser::launch {

Result<pid_t> start_detached(const std::vector<std::string>& argv);
bool runs_with_argument(pid_t pid, std::string_view argument);
void signal_process_group(pid_t pid, int signal);

}  // namespace browser::launch
