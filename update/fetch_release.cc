/*
 * Asks the server's latest-release endpoint and sorts the JSON reply into up to date, no file for
 * this computer, or a newer release whose record passed its check. The check at chat start goes
 * the same way, but drops errors and prints a notice only for a real release. The count of runner
 * turns uses the same endpoint with another parameter and folds its failures into an empty
 * optional.
 */
#include "update/fetch_release.h"

#include <ostream>

#include "base/version.h"
#include "remote/texts/display.h"
#include "update/texts.h"
#include "update/update_notice.h"
#include "update/version.h"

namespace orvo::update {
namespace {

constexpr long kCheckSeconds = 15;
constexpr long kTurnsSeconds = 10;

// Works on a copy, so the caller's client keeps its own timeout for other requests.
client::Client with_timeout(const client::Client& c, long seconds) {
  client::Client out = c;
  out.agent.timeout_seconds = seconds;
  return out;
}

}  // namespace

// Other characters are dropped, not percent-encoded, so "&" or "=" in a version or name cannot
// begin another parameter: "1.0 +b&x=y/é_-" becomes "1.0+bxy_-". The result is added to what `out`
// already holds.
void push_query_safe(std::string_view text, std::string& out) {
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.' || c == '_';
    if (keep) out += c;
  }
}

Result<ReleaseCheck> fetch_release(const client::Client& c, std::string_view current,
                                   remote::update::ClientKind kind, bool package) {
  return fetch_release_named(
      c, remote::update::asset_names(kind, kSystemWord, kProcessorWord, package), current);
}

Result<ReleaseCheck> fetch_release_named(const client::Client& c,
                                         const std::vector<std::string>& names,
                                         std::string_view current) {
  if (names.empty()) return NoAsset{};
  std::string path = "/api/clients/latest?file=";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += ",";
    path += names[i];
  }
  path += "&current=";
  push_query_safe(current, path);
  client::ServerReply reply = ORVO_TRY(client::get_json(with_timeout(c, kCheckSeconds), path));
  const remote::json::Value body = ORVO_TRY(client::check_status(std::move(reply)));

  // Without a record the "version" field decides: a newer one gives NoAsset carrying it, while an
  // older, equal, missing or non-string one gives UpToDate.
  const remote::json::Value* record = body.find("release");
  if (!record || record->is_null()) {
    const remote::json::Value* version = body.find("version");
    if (version && version->is_string() &&
        remote::update::is_newer_version(current, version->as_string()))
      return NoAsset{version->as_string()};
    return UpToDate{};
  }
  auto release = remote::wire::release_from_value(*record);
  if (!release) return fail(client::update_info_error(release.error()));
  // The comparison comes before check_release, so a record that is not newer never turns into an
  // error.
  if (!remote::update::is_newer_version(current, release->version)) return UpToDate{};
  ORVO_TRY(remote::update::check_release(*release));
  return std::move(*release);
}

void check_on_chat_start(const client::Client& c, std::ostream& out) {
  auto check = fetch_release(c, kVersion);
  if (!check) return;
  const auto* release = std::get_if<remote::wire::Release>(&*check);
  if (!release || !should_notify_version(remote::update::ClientKind::Cli, release->version)) return;
  for (const std::string& line : remote::update::new_version_notice(kVersion, *release, c.server))
    out << remote::clean_display_text(line) << "\n";
  out.flush();
}

std::optional<uint64_t> fetch_runner_turns(const client::Client& c,
                                           const std::vector<std::string>& runners) {
  std::string joined;
  for (const std::string& name : runners) {
    std::string safe;
    push_query_safe(name, safe);
    // A name without a permitted character is skipped, which keeps empty elements out of the list:
    // "pc 1", "" and "!!" join to "pc1".
    if (safe.empty()) continue;
    if (!joined.empty()) joined += ",";
    joined += safe;
  }
  if (joined.empty()) return std::nullopt;
  auto reply =
      client::get_json(with_timeout(c, kTurnsSeconds), "/api/clients/latest?runners=" + joined);
  if (!reply) return std::nullopt;
  auto body = client::check_status(std::move(*reply));
  if (!body) return std::nullopt;
  const remote::json::Value* turns = body->find("runner_turns");
  // A negative number or a string is not of this kind and gives none.
  if (!turns || turns->kind() != remote::json::Kind::Unsigned) return std::nullopt;
  return turns->as_unsigned();
}

}  // namespace orvo::update
