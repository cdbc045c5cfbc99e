// File access of the knowledge sync inside a work folder, and content hashes.
// Relative paths are '/'-separated and reach the disk one segment at a time
// without following a link, so nothing the sync reads, writes or moves can
// lie outside the work folder.
//
//   is_sync_path(p)                 a path the sync may touch at all
//   safe_join(folder, p)            folder + p, refused through a link
//   write_local_file(folder, p, t)  written whole under a fresh hidden name,
//                                   then renamed over p
//   read_in_folder(folder, p, max)  the bytes of p, opened without links
//   move_file(folder, from, to)     a rename between two relative paths
//   part_hash / path_hash           SHA-256 (hex) of a server part or a local
//                                   file, over the normalised text where the
//                                   server normalises it
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::filesync {

// Not empty, no leading '/', no '\', no control character (NUL, tab and
// line feed included) or other character display cleaning would escape, no
// segment that is empty, ".." or starts with '.', and no secret file's name.
bool is_sync_path(std::string_view path);

// "{path} 은 쓸 수 없는 경로입니다" and "{path} 에 링크가 있어 건드리지 않습니다".
Error unwritable_path(std::string_view path);
Error link_in_path(std::string_view path);

// The folder joined with the path. Fails with the path message for an
// absolute path or an empty or ".." segment, and with the link message when
// an entry on the way (the last one included) is a link; missing entries
// are fine.
Result<std::string> safe_join(const std::string& folder, std::string_view path);

// Writes the text to a new file in the target's folder (created as needed),
// named "." + the target's name + "." + a random token + ".orvo-sync" and
// opened exclusively without following links, then renames it over the
// target. A file replaced so keeps its owner, group, mode and extended
// attributes (os/file_metadata.h), or the write fails and it stays as it
// was. A path that fails is_sync_path is refused with the path message;
// the temporary file never outlives a failure.
Result<void> write_local_file(const std::string& folder, std::string_view path,
                              std::string_view text);

// write_local_file without the path check: any relative path reached
// without links (the state file lives under ".orvo").
Result<void> replace_in_folder(const std::string& folder, std::string_view path,
                               std::string_view bytes);

// The whole file, opened without following a link; anything but a regular
// file is refused. A refused path or link fails with its message; a system
// failure (EFBIG for a file larger than `limit`) with the system's reason
// alone, its errno put into `system_errno` when given.
Result<std::string> read_in_folder(const std::string& folder, std::string_view path,
                                   uint64_t limit = UINT64_MAX, int* system_errno = nullptr);

// The same for the entry `name` of an open folder (a link fails with ELOOP).
Result<std::string> read_regular_at(int dir, const std::string& name, uint64_t limit,
                                    int* system_errno = nullptr);

// Renames `from` to `to`, both relative to the folder and reached without
// links; the destination's folders are created. Dot-led segments are allowed
// here (the removed-files folder lives under ".orvo").
Result<void> move_file(const std::string& folder, std::string_view from, std::string_view to);

// Removes a file reached without links; a missing one is no error.
Result<void> remove_file(const std::string& folder, std::string_view path);

std::string sha256_hex(std::string_view bytes);
std::string part_hash(std::string_view part, std::string_view text);
std::string path_hash(std::string_view path, std::string_view text);

}  // namespace orvo::filesync
