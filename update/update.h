// Self-update: the start-up clean-up of swapped-out executables, the flags an
// in-chat install sets, and the relaunch of the new executable.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::update {

// What earlier updates left: "{exe}.old" and "{exe}.old.{digits}" beside the
// running executable, the new copies ".{exe}.new.{pid}" of installs whose
// process is gone, and the run folders of such installs. Never fails,
// prints nothing.
void remove_old_files();
// The same on a given folder and executable name (for tests).
void remove_old_files_in(const std::string& folder, const std::string& exe_name);

// Set by an install during this process; `cont` asks the relaunch to continue
// the last conversation.
void mark_installed(bool cont);
bool was_installed();

// The executable's path as it was at start-up (see os/self_exe.h), so that
// a relaunch after a swap starts the new file, not the one moved aside.
Result<std::string> current_exe_path();
// args: this process's arguments without the program name.
std::vector<std::string> build_restart_args(std::vector<std::string> args, bool cont);
// Restart arguments from the arguments this process was started with.
std::vector<std::string> build_restart_args();
void remember_process_args(std::vector<std::string> args);
// Starts the executable with the arguments and the same standard streams,
// waits, and returns its exit code (128 + signal for a child ended by one).
Result<int> relaunch(const std::string& exe, const std::vector<std::string>& args);

}  // namespace orvo::update
