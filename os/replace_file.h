// Replacing a file's content so that nobody ever sees a part of it: the
// bytes go to a temporary file of a unique name beside the target, are
// flushed to the disk and moved over the target. A reader sees the old
// content or the new, never a mix; a full disk, a failed write or a writer
// killed half-way leaves the target as it was.
//   replace_file(path, bytes, 0600)          the new file gets exactly 0600
//   replace_file(path, bytes, std::nullopt)  a new file's usual mode (umask)
//   replace_file_at(folder_fd, name, bytes, mode)  the same in a folder opened
//     already: the temporary file is made and moved in that very folder,
//     wherever its path leads by now
//   replace_file_like_at(folder_fd, name, bytes, like)  the new file made
//     like the old one first (os/file_metadata.h): its owner, group, mode and
//     extended attributes; where that cannot be done nothing changes
//   private_temp_path(path, unique)          the temporary file's name
// The temporary file is removed on every failure; one left behind by a
// writer that was killed is removed by the next replacement of that path
// once its process is gone. Only names with this program's marker are ever
// removed ("session.orvo~tmp~{pid}-{16 hex}.tmp"), never a user's file that
// looks alike. The target's folder must exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/file_metadata.h"

namespace orvo::os {

// Fails with the system's reason of the step that failed (creating,
// writing, flushing or moving the temporary file).
Result<void> replace_file(const std::string& path, std::string_view bytes,
                          std::optional<unsigned> mode);
// `name` is a file name (no '/'); the descriptor is a folder opened for
// reading, which stays open.
Result<void> replace_file_at(int folder, const std::string& name, std::string_view bytes,
                             std::optional<unsigned> mode);
// Fails, saying what could not be given, when the process may not make the
// new file so; the target is then as it was.
Result<void> replace_file_like_at(int folder, const std::string& name, std::string_view bytes,
                                  const FileMetadata& like);

// The file name with its extension replaced by `unique` and "tmp"
// ("session.json" -> "session.{unique}.tmp"; a name without an extension,
// or whose only "." is its first character, keeps its whole name). Only
// the first 200 bytes of that name part are kept, so that the temporary
// name stays within the system's limit.
std::string private_temp_path(std::string_view path, std::string_view unique);

}  // namespace orvo::os
