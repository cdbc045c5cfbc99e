// Whole small files (of /proc, /sys, or the program's own records) read into
// memory, with every failure a value: a file that cannot be opened, a read
// that fails (a /proc file whose process was reaped after the open gives
// ESRCH) and a file longer than the caller allows all give none, errno kept.
//   read_small_file(path, limit)  opens the file and reads it whole
//   read_small_fd(fd, limit)      reads an open descriptor from where it
//                                 stands to its end; the caller keeps it
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvo::os {

// None (errno kept) when the read fails or the file holds more than `limit`
// bytes (EFBIG).
std::optional<std::string> read_small_fd(int fd, size_t limit);

// The same for a file by its path; none too when it cannot be opened.
std::optional<std::string> read_small_file(const std::string& path, size_t limit);

}  // namespace orvo::os
