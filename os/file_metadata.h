// What a file is besides its bytes, carried over to the file that replaces
// it: owner, group, permission bits (set-ID and sticky bits included) and
// extended attributes, among them the access lists (system.posix_acl_access).
//   auto like = read_metadata_at(folder, "a.txt");   // the file there, no link followed
//   give_metadata(new_fd, *like);                     // the new file made the same
// give_metadata gives the owner and group first, then the attributes (those
// the new file has and the old one lacks, an inherited access list say, are
// taken away), then the mode; it fails, saying what could not be given,
// wherever the process may not give one of them, so that a caller publishes
// no file that differs. A set-ID bit is never left on a file whose owner or
// group is not the old one's.
// The file capabilities (security.capability) are not carried over: they
// belong to the program the old bytes were, and the system takes them from
// a file on any write too. Attributes this process cannot see (trusted.* for
// an ordinary user) cannot be carried.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace orvo::os {

struct FileMetadata {
  uid_t owner = 0;
  gid_t group = 0;
  unsigned mode = 0;                                            // the bits of 07777
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};

// The metadata of the regular file `name` in an open folder (a link is not
// followed). Fails with the system's reason.
Result<FileMetadata> read_metadata_at(int folder, const std::string& name);

// Makes the open file `fd` carry `like`; fails, naming what it could not give.
Result<void> give_metadata(int fd, const FileMetadata& like);

}  // namespace orvo::os
