// The login session an IDE extension or the desktop app hands to
// `connect --ide` as the first line of its standard input:
//   {"server": "...", "cookie": "orvo_session=...", "insecure": false, "user": "kim"}
// or the same members as an array in that order (the last two may be left
// out). Unknown members are ignored, a repeated member is refused, null is a
// value only for `user`. The record is never stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::device {

struct IdeSession {
  std::string server;
  std::string cookie;
  bool insecure = false;
  std::optional<std::string> user;
};

// Reads the line (trimmed of surrounding white space) as an IdeSession; a
// failure carries the JSON reader's message.
Result<IdeSession> read_ide_session(std::string_view line);

// The first line of standard input, read as above; nothing after it is
// consumed.
Result<IdeSession> read_ide_session_from_stdin();

}  // namespace orvo::device
