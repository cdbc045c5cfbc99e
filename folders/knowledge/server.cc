/*
 * Puts the knowledge sync on top of the HTTP client: both free functions wrap the given Client in
 * a ClientTransport and pass everything on to the overload that takes a transport, whose result
 * they return.
 */
#include "folders/knowledge/server.h"

#include "folders/knowledge/resolve.h"

namespace orvo::filesync {

Result<RawAnswer> ClientTransport::send(std::string_view method, std::string_view path,
                                        const std::optional<std::string>& json_body) {
  std::optional<client::RawBody> body;
  if (json_body) body = client::RawBody{.bytes = *json_body, .content_type = "application/json"};
  // Only a request that fails ends here with an error. An answer with a status such as 409 is
  // still a RawAnswer, and its reader decides what the status means.
  client::RawReply reply =
      ORVO_TRY(client::request(client_, method, path, "application/json", body, kReplyLimit));
  return RawAnswer{.status = reply.status, .body = std::move(reply.body)};
}

Result<SyncReport> sync_folder(const client::Client& c, const std::string& folder, int64_t ns,
                               bool read_only) {
  ClientTransport transport(c);
  return sync_folder(transport, folder, ns, read_only);
}

Result<void> resolve_conflict(const client::Client& c, const std::string& folder, int64_t ns,
                              std::string_view path, bool keep_local) {
  ClientTransport transport(c);
  return resolve_conflict(transport, folder, ns, path, keep_local);
}

}  // namespace orvo::filesync
