// Asking the server for the release that fits this computer.
//   fetch_release(c, current)  UpToDate, NoAsset (with the newer version the
//       server names without a file for this computer) or the newer Release,
//       whose record passed check_release; errors: the connection, the
//       answer's status, an unreadable record, a refused record
//   fetch_release_named        the same for a given list of file names; an
//       empty list is NoAsset without asking
//   check_on_chat_start        the quiet check at the start of a chat: the
//       new-version notice once per version, nothing else ever
//   fetch_runner_turns         the server's count of turns running for the
//       named runners; none on any failure
// The query: GET /api/clients/latest?file={names joined by ","}&current={v},
// the version reduced to letters, digits and "+-._"; 15 seconds at most.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/release.h"
#include "update/release_rules.h"

namespace orvo::update {

// The file names of this build: the Linux archive for the processor it was
// built for; none for a processor no release is made for.
inline constexpr std::string_view kSystemWord = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kProcessorWord = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kProcessorWord = "aarch64";
#else
inline constexpr std::string_view kProcessorWord = "";
#endif

struct UpToDate {};
struct NoAsset {
  std::optional<std::string> version;
};
using ReleaseCheck = std::variant<UpToDate, NoAsset, remote::wire::Release>;

Result<ReleaseCheck> fetch_release(
    const client::Client& c, std::string_view current,
    remote::update::ClientKind kind = remote::update::ClientKind::Cli, bool package = false);
Result<ReleaseCheck> fetch_release_named(const client::Client& c,
                                         const std::vector<std::string>& names,
                                         std::string_view current);

void check_on_chat_start(const client::Client& c, std::ostream& out);

std::optional<uint64_t> fetch_runner_turns(const client::Client& c,
                                           const std::vector<std::string>& runners);

// Appends the letters, digits and "+-._" of a text.
void push_query_safe(std::string_view text, std::string& out);

}  // namespace orvo::update
