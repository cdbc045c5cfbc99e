// The old text form of a working copy's administrative data: the file
// "entries" beside (or instead of) "wc.db". Its first entry describes the
// folder itself, one field per line up to the first form feed:
//
//   10                     format number (11 at most is read)
//                          name, kind, revision (unused here)
//   dir
//   7
//   svn://host/repo/trunk  line 4: the folder's repository URL
//   svn://host/repo        line 5: the repository root, when it has "://"
//   ...                    the first line that reads as a UUID is the UUID
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "remote/texts/repo_address.h"

namespace orvo::svn {

// The facts of the folder's own entry, the URL still that of the folder the
// file describes; none when the text is of another format or lacks the URL.
std::optional<remote::SvnInfo> parse_entries(std::string_view text);

// parse_entries over the first 65,536 bytes of the file (a regular file;
// invalid UTF-8 replaced); none when it cannot be read.
std::optional<remote::SvnInfo> read_entries(const std::string& path);

}  // namespace orvo::svn
