// The DevTools endpoint a browser records in its profile folder.
//   "DevToolsActivePort": first line the TCP port in decimal, second line the
//   path of the browser's WebSocket address. The address built from it is
//   "ws://127.0.0.1:{port}{path}".
//   parse_devtools_port(text)  the address, or none for a text of one line or
//                              a first line that is no port number (0-65535,
//                              "+" allowed, white space trimmed)
//   read_devtools_port(folder) the same for the folder's file; none when it
//                              cannot be read
//   port_answers(address)      a TCP connection to the address's IP and port
//                              opens within 500 ms (and is closed at once)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser::launch {

inline constexpr std::string_view kPortFileName = "DevToolsActivePort";

std::optional<std::string> parse_devtools_port(std::string_view text);
std::optional<std::string> read_devtools_port(const std::string& profile);
bool port_answers(std::string_view address);

}  // namespace browser::launch
