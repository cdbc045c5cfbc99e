// The browser-install operation: a browser the agent can drive, from the
// server's bundle or, when the server has none for this computer, from the
// browsers installed here.
//
//   wire::Reply r = browser::install_browser_bundle(*link->client);
//
// A browser already known (find_installed_browser) answers at once. Else
// the server's client list (GET /api/clients) is searched for this
// computer's bundle; it is downloaded (at most 600 MiB) into a private
// temporary folder, its SHA-256 and size checked against the list's values,
// unpacked with tar into "{config}/browser/.{12 hex}" and moved to
// "{config}/browser/{12 hex}" (the first 12 characters of the hash). Without
// a bundle on the server a Chromium-family browser installed here is looked
// for and its path written to the system-browser record. The answer is a
// text reply "브라우저를 받아 두었습니다: {path}" or an err reply (other)
// "브라우저를 받지 못했습니다: {error chain}". An installed bundle is never
// removed; the staging folder goes on every failure (the next attempt also
// removes one that a killed runner left).
//
//   bundle_file_name()            "orvo-browser-linux-{x86_64|aarch64}.tar.gz";
//                                 none on other processors
//   extract_bundle(archive, dest) unpacked as os/untar.h does (4 GiB at most,
//                                 ten minutes): no owners, no set-id or sticky
//                                 bits, and a bundle with a device, a pipe or
//                                 another special member is refused whole
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/reply.h"

namespace browser {

inline constexpr uint64_t kBundleSizeCap = uint64_t{600} << 20;

remote::wire::Reply install_browser_bundle(const orvo::client::Client& client);
std::optional<std::string> bundle_file_name();
Result<void> extract_bundle(const std::string& archive, const std::string& destination);

}  // namespace browser
