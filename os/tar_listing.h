// Reading the member list that `tar -tv --numeric-owner --quoting-style=escape`
// writes, to judge an archive from outside before anything of it is unpacked.
// One line per member, names escaped so that none spans lines:
//   "-rwxr-xr-x 0/0        1234 2024-01-02 03:04 path"
// The first character of the mode tells the kind: '-' a regular file, 'd' a
// folder, 'l' a symbolic link, 'h' a hard link; the third field is the size.
//   read_tar_listing(text)  how many members and how many bytes the regular
//       files hold together (saturating); an error for a member of any other
//       kind (a device, a pipe, a kind not known here) and for a line that
//       does not read as above
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace orvo::os {

struct TarListing {
  size_t members = 0;
  uint64_t file_bytes = 0;
};

Result<TarListing> read_tar_listing(std::string_view text);

}  // namespace orvo::os
