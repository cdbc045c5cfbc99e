// The last step of every write, append and edit, and the reading of a file
// that is about to change.
//   decode_existing(bytes)  the text of a file to append to or edit: UTF-8 as
//     it is (a byte-order mark included), or EUC-KR that encodes back to the
//     same bytes; none otherwise, so a file that would not survive being read
//     and saved unchanged is never changed
//   save_text(paths, target, text, created, count, how)  writes the text and
//     answers `wrote` (or err): an existing file keeps its EUC-KR encoding,
//     and its CRLF line ends when most of its ends are CRLF, the text holds
//     no CR, the file is not a ".sh" script and the edit did not change the
//     line ends alone ("줄 끝만 바꿈")
// The bytes replace the file atomically (os/replace_file.h): a save
// that fails leaves the old file as it was. An existing file keeps its
// permission bits; only a regular file is replaced. A file with more than
// one link is always replaced, so its other names (perhaps outside the work
// folder) keep the old bytes, and the answer's note says the link was split;
// the new file gets the old one's owner, group, mode and extended attributes
// (its ACLs among them), or, where this process may not give them, nothing
// is written and the error says why.
// A file with one link that a rename would change otherwise (another owner
// or group, extended attributes, a folder this process may not write) is
// written in place after a copy of its old bytes (os/save_over.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/wire/reply.h"
#include "runner/files/paths.h"
#include "runner/files/write_path.h"

namespace orvo::files {

std::optional<std::string> decode_existing(std::string_view bytes);

remote::wire::Reply save_text(const WorkspacePaths& paths, const WriteTarget& target,
                              std::string text, bool created, uint64_t count, std::string_view how);

}  // namespace orvo::files
