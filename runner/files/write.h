// Writing a file of the work folder for the server (`write`): its whole
// content replaced, or text appended to it.
//   Reply r = files::write_file(paths, op);   // op: remote::wire::op::Write
// The content may have 4 MiB, and so may an appended file. An append joins
// the old text and the content with a line feed when the old text does not
// end in one; a missing file is created by either. The reply is `wrote`
// (its `how` is "append" for an append to an existing file) or err.
// Writes and edits of one file run one at a time (runner/files/write_lock.h).
#pragma once

#include <cstdint>

#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/files/paths.h"

namespace orvo::files {

inline constexpr uint64_t kWriteContentLimit = 0x400000;
inline constexpr uint64_t kAppendedFileLimit = 0x400000;

remote::wire::Reply write_file(const WorkspacePaths& paths, const remote::wire::op::Write& op);

}  // namespace orvo::files
