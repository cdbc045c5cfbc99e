// Small file-system steps shared by the snapshot stores.
//   os_error(path, errno)        "path: reason" as an error value
//   read_whole(path, limit)      a file's bytes; a longer file is refused
//   open_source(path)            a descriptor of a regular file found by a scan
//   list_names(folder)           the names in a folder, none when it cannot be listed
//   age_of(path, now)            now minus the last write (links followed), 0 when unknown
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace snapshot::disk {

Error os_error(std::string_view path, int err);

// A regular file, links followed.
bool is_regular(const std::string& path);

// Reads the whole file; a file of more than `limit` bytes fails with EFBIG.
// With no_follow a link is refused (ELOOP) instead of followed.
Result<std::string> read_whole(const std::string& path, uint64_t limit = UINT64_MAX,
                               bool no_follow = false);

// Opens a file a scan found regular for reading, read-only: a link is not
// followed, a pipe is not waited on, and anything but a regular file is
// refused ("<path>: 일반 파일이 아님"). The caller closes the descriptor.
Result<int> open_source(const std::string& path);

// The names in a folder ("." and ".." left out), in the order listed.
std::optional<std::vector<std::string>> list_names(const std::string& folder);

// How long ago the file was last written, links followed. A file whose time
// cannot be read, or lies in the future, has age 0.
std::chrono::nanoseconds age_of(const std::string& path, std::chrono::system_clock::time_point now);

}  // namespace snapshot::disk
