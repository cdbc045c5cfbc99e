// Writing new bytes over an existing file without changing what else it is,
// the way careful editors save.
//   save_over_at(folder_fd, name, bytes)  the whole save in an open folder:
//     a new file is made as replace_file makes it; an existing regular file
//     with other links is replaced by rename, so that only this name gets
//     the new bytes (LinkSplit), the new file made like the old one
//     (os/file_metadata.h) or, where that cannot be, nothing written; one of
//     a single link goes by rename when that keeps it as it was, in place
//     otherwise
//   rename_keeps_all(path)     a replacement by rename (os/replace_file.h)
//     would keep the file as it is: one link, owned by this process's user,
//     the group a new file there gets, no extended attributes (ACLs live in
//     them), and a folder this process may write
//   write_in_place(path, bytes)  writes over the file itself, so owner,
//     group, mode and attributes stay. A copy of the old bytes is made
//     first (beside the file, or in the program's run folder when the file's
//     folder is not writable) and removed once the new bytes are on the disk;
//     a failed write puts the old bytes back, and when even that fails the
//     error names the copy, so that nothing is lost. A file with more than
//     one link, as opened, is left alone (EMLINK): its other names, wherever
//     they are, would change with it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::os {

enum class SavedAs { New, Replaced, LinkSplit, InPlace };
// Fails with what could not be done; the file is then as it was.
Result<SavedAs> save_over_at(int folder, const std::string& name, std::string_view bytes);

bool rename_keeps_all(const std::string& path);
Result<void> write_in_place(const std::string& path, std::string_view bytes);

}  // namespace orvo::os
