// Opening a file below a folder in one step, so that a part of the path
// swapped for a link between a check and the open cannot lead elsewhere.
//
//   int fd = os::open_beneath(folder, "sub/f.txt", O_RDONLY);   // -1, errno
//
// The relative path is one the caller resolved already: it names no link,
// so any link met on the way (also as the last part) fails with ELOOP or
// ENOTDIR, and ".." or an absolute path fails with EXDEV. openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it; else a walk
// part by part, each folder opened with O_NOFOLLOW (open_beneath_by_walk,
// also for tests). O_CLOEXEC is always added.
//
//   if (os::link_on_path(folder, "sub/f.txt")) ...   // "sub" or "f.txt" is a link
//
// link_on_path tells why such an open failed: it looks at the parts in turn
// without following any, and stops at the first that is missing or is no
// folder.
#pragma once

#include <string>
#include <string_view>

namespace orvo::os {

int open_beneath(const std::string& folder, std::string_view relative, int flags);
int open_beneath_by_walk(const std::string& folder, std::string_view relative, int flags);
bool link_on_path(const std::string& folder, std::string_view relative);

}  // namespace orvo::os
