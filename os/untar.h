// Unpacking an archive that came from outside with the system's tar, so that
// nothing in it reaches further than the files it holds:
//   1. tar lists the members asked for (os/tar_listing.h); a member that is
//      no regular file, folder or link refuses the whole archive, and so do
//      regular files that hold more than `max_bytes` together, before
//      anything is written;
//   2. tar unpacks them into the folder (made owner-only when missing)
//      without the owners and modes the archive records: what it makes
//      belongs to this user under the umask, never with a set-id or sticky
//      bit. tar itself keeps every member inside the folder.
// Each run of tar is stopped with everything it started at `limit`.
// Errors: "압축을 풀 tar 를 실행하지 못했습니다" with the system's reason;
// "받은 묶음을 풀지 못했습니다: {the first line tar wrote that is not
// blank}" (the signal that ended it, or its exit code, when it wrote
// nothing; or that it did not end within the limit); the refusals. A failed
// unpacking may leave part of what it unpacked: the caller removes the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::os {

struct UntarJob {
  std::string program = "tar";  // a path, or a name looked up on PATH
  std::string archive;
  std::string folder;
  std::vector<std::string> members{};  // none: every member
  bool gzip = true;                    // the archive is compressed with gzip
  uint64_t max_bytes = 0;
  std::chrono::milliseconds limit{std::chrono::minutes(10)};
};

Result<void> untar(const UntarJob& job);

// The first line of a program's error output that is not blank, without its
// line end, as valid UTF-8 (gzip begins its complaints with an empty line).
std::string first_said_line(std::string_view text);

}  // namespace orvo::os
