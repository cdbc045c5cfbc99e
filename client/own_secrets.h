// The values this program holds that no text it sends may carry, whatever
// produced the text (a command that printed its session file, an uploaded
// copy of its configuration folder): the session cookie, whole and its value
// alone, and the device key in each spelling it may be written out in. A
// runner adds its runner key (runner/connect/link.h).
//   cookie_secrets(client)   the cookie's two spellings; none without a cookie
//   device_secrets()         the device key's spellings; none without a usable
//                            key (the key file is read, never made)
//   own_secrets(client)      both
#pragma once

#include <string>
#include <vector>

#include "client/client.h"

namespace orvo::client {

std::vector<std::string> cookie_secrets(const Client& c);
std::vector<std::string> device_secrets();
std::vector<std::string> own_secrets(const Client& c);

}  // namespace orvo::client
