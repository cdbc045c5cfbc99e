// Files only the current user may touch (the stored login, the chat memo, the
// server address): mode 0600, folders 0700.
//   write_private_file(path, bytes)  the whole content, or the old file intact
//   restrict_to_owner(path)          narrows an existing file or folder
//   read_file_mode(path)             its permission bits, or none
//   read_file_dacl(path)             the same bits as an access-list text
//   file_grants_others(path)         group or other users have any right
// A private write goes through replace_file (os/replace_file.h) with a
// temporary file that is owner-only from its first byte: a reader sees the
// old content or the new, never a part, and two writers never publish each
// other's half.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/replace_file.h"

namespace orvo::os {

// Fails with the path and the system's reason of the step that failed
// (creating the folder, creating, writing, flushing or moving the file); the
// temporary file is removed on every failure.
Result<void> write_private_file(const std::string& path, std::string_view bytes);

// Mode 0600 for a file, 0700 for a folder; a link is refused. Fails with the
// path and the system's reason.
Result<void> restrict_to_owner(const std::string& path);

// The permission bits (0777) of the file, links followed; none when it
// cannot be read.
std::optional<unsigned> read_file_mode(const std::string& path);
// The file's permissions as an access list in SDDL form, for code that checks
// access lists: "D:P" then one allow entry each for the owner (its user id as
// S-1-22-1-{uid}), the group (as BU, the local users) and everyone else (WD),
// with FR, FW and FX for the bits set (FA for all three); a class without
// bits has no entry. None when the file cannot be read.
std::optional<std::string> read_file_dacl(const std::string& path);
std::string mode_dacl(unsigned mode, unsigned uid);
// The access list of a private file on systems with access lists: full
// access for the user's identifier and the local system account.
std::string owner_only_sddl(std::string_view user_sid);

// True when group or other users have any right on the file; false when they
// have none or the file cannot be read.
bool file_grants_others(const std::string& path);

}  // namespace orvo::os
