// Editing a file of the work folder for the server (`edit`): the old text
// replaced by the new one, found by the matcher of runner/files/edit/edit_text.h.
//   Reply r = files::edit_file(paths, op);   // op: remote::wire::op::Edit
// The file must exist, hold at most 4 MiB, and be UTF-8 or faithful EUC-KR;
// with `expect_sha256` its bytes must still have that digest. The matcher's
// messages (which may quote file lines) are masked. The reply is `wrote`
// with the rung's name in `how` and the places in `count`, or err; a
// refused edit leaves the file as it was.
#pragma once

#include <cstdint>

#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/files/paths.h"

namespace orvo::files {

inline constexpr uint64_t kEditedFileLimit = 0x400000;

remote::wire::Reply edit_file(const WorkspacePaths& paths, const remote::wire::op::Edit& op);

}  // namespace orvo::files
