// Which https remote a credential query may ask git about:
//
//   parse_remote("HTTPS://Srv:443/org/repo/")
//     -> authority "Srv:443" (as written), key "srv", path "org/repo"
//
// Only "https://host[:port]/path" passes: at most 2048 bytes after trimming,
// no control or white-space character and no "#", "?" or "\" anywhere, a
// host of letters, digits, "-" and "." (so no user part), a port of digits
// up to 65535, and a path that is not empty once its outer "/" are gone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvo::gitlogin {

struct GitRemote {
  std::string authority;  // host and optional port exactly as written
  std::string key;        // host lower-cased, ":" and the port unless it is 443
  std::string path;       // without leading or trailing "/"; never empty
  bool operator==(const GitRemote&) const = default;
};

std::optional<GitRemote> parse_remote(std::string_view address);

// Digits only (leading zeros allowed), not empty, at most 65535.
bool is_port_text(std::string_view text);

}  // namespace orvo::gitlogin
