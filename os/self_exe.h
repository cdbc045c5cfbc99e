// The running program's own file, as the system named it when first asked.
//   executable_path()  the target of /proc/self/exe read on the first call
//                      (start-up) and kept: a self-update renames the file
//                      under the running program, after which the system
//                      names the old file; none when it could not be read
#pragma once

#include <optional>
#include <string>

namespace orvo::os {

std::optional<std::string> executable_path();

}  // namespace orvo::os
