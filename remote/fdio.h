// Small helpers over file descriptors shared by the program and its libraries.
#pragma once

#include <string_view>

namespace fdio {

// Writes every byte, going on after short writes and interruptions.
// Returns 0, or the errno of the failed write.
int write_all(int fd, std::string_view bytes);

}  // namespace fdio
