// What this computer is called, as the program names it to the server: the
// first of ORVO_HOST_NAME, COMPUTERNAME and HOSTNAME that is valid UTF-8 and
// not blank (trimmed), else the trimmed output of the `hostname` program,
// else "this-computer". Never empty, never fails.
// machine_arch(): the processor as uname reports it ("x86_64"), "unknown"
// when it cannot tell; asked once.
#pragma once

#include <string>

namespace orvo::os {

std::string host_name();
const std::string& machine_arch();

}  // namespace orvo::os
