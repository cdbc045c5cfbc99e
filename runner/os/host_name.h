// What this computer is called, as the program names it to the server: the
// first of ORVO_HOST_NAME, COMPUTERNAME and HOSTNAME that is valid UTF-8 and
// not blank (trimmed), else the trimmed output of the `hostname` program,
// else "this-computer". Never empty, never fails.
#pragma once

#include <string>

namespace orvo::os {

std::string host_name();

}  // namespace orvo::os
