// The first line of an input the program shares with a later reader: read
// byte by byte so that nothing after the first line feed is consumed.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace orvo::os {

// The most read_first_line takes in (64 KiB): a request or session line is a
// few hundred bytes.
inline constexpr size_t kFirstLineLimit = 64 * 1024;

// Up to and including the first line feed, or to the end of the input (empty
// when it ends at once). An input with no line feed within `limit` bytes
// gives those bytes and no more, a line the one-line readers reject as
// malformed. A read failure or invalid UTF-8 is an error.
Result<std::string> read_first_line(int fd, size_t limit = kFirstLineLimit);

}  // namespace orvo::os
