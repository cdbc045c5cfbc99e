// The first line of an input the program shares with a later reader: read
// byte by byte so that nothing after the first line feed is consumed.
#pragma once

#include <string>

#include "base/error.h"

namespace orvo::os {

// Up to and including the first line feed, or to the end of the input (empty
// when it ends at once). A read failure or invalid UTF-8 is an error.
Result<std::string> read_first_line(int fd);

}  // namespace orvo::os
