// The runner's browser sends all its traffic through one egress proxy of
// this process, on a loopback port (loopback addresses included: the browser
// is told to go through the proxy for them too). The proxy applies the
// fetch's own address policy to the allow list of the browser action that
// runs: a host the list names may be of this computer or the intranet, any
// other host only public, so a listed page may still load its public
// resources while its images, frames, scripts' requests, popups and
// navigations reach no unlisted address of this computer or the intranet.
// What it lets through goes on the way the fetch would send it: through the
// environment's proxy for the scheme (a tunnel counts as https) unless
// NO_PROXY names the host, directly otherwise; a proxied name that resolves
// here to an address the policy refuses is refused unless listed, and one
// that does not resolve here is left to the proxy. A proxy variable that
// leads back to the guard itself is refused, not followed.
//
//   std::string proxy = ORVO_TRY(bind_guard(allow));   // "127.0.0.1:{port}"
//
// bind_guard starts the proxy on its first call (a failure is returned and
// the next call tries again) and puts `allow`, and the proxy variables as
// they are now, in force for every connection opened from then on, until
// the next call. The proxy serves only the browsers this process started
// and the processes they started (guard_peer.h): a connection from any
// other process, of this user or another, is closed unanswered. The proxy
// lives as long as the process: a browser left behind by a runner that
// ended reaches nothing.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "web/host/rules.h"

namespace browser {

// The rules the guard applies for an allow list.
host::WebRules guard_rules(const std::vector<std::string>& allow);
Result<std::string> bind_guard(const std::vector<std::string>& allow);

}  // namespace browser
