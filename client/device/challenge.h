// The pieces of device identity that need no platform: the text a device key
// signs at login, and the test whether an access list lets other users in.
//
//   challenge_text(server_id, login_id, nonce)
//       four lines joined by "\n", no final line feed: kChallengeLabel, the
//       server id and the nonce as received, the login id (already trimmed)
//   dacl_grants_others(sddl)
//       true when an allow entry of the list after "D:" gives any right to
//       everyone, authenticated users, users or guests (alias or SID)
#pragma once

#include <string>
#include <string_view>

namespace remote::device {

// Names what the signature is for; the server's verifier uses the same text.
inline constexpr std::string_view kChallengeLabel = "orvo-device-login";

std::string challenge_text(std::string_view server_id, std::string_view login_id,
                           std::string_view nonce);

bool dacl_grants_others(std::string_view sddl);

}  // namespace remote::device
