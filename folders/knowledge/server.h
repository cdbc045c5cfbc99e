// The knowledge sync over the server client: its requests go through
// client::request with the client's session cookie and Origin, a JSON body as
// "application/json", and answers of at most 16 MiB.
//
//   Client c = ORVO_TRY(client::require_login(60)).client;
//   SyncReport r = ORVO_TRY(filesync::sync_folder(c, folder, ns, read_only));
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/client.h"
#include "folders/knowledge/requests.h"
#include "folders/knowledge/sync.h"

namespace orvo::filesync {

class ClientTransport : public KnowledgeTransport {
 public:
  explicit ClientTransport(client::Client c) : client_(std::move(c)) {}
  std::string server() const override { return client_.server; }
  Result<RawAnswer> send(std::string_view method, std::string_view path,
                         const std::optional<std::string>& json_body) override;

 private:
  client::Client client_;
};

Result<SyncReport> sync_folder(const client::Client& c, const std::string& folder, int64_t ns,
                               bool read_only);
Result<void> resolve_conflict(const client::Client& c, const std::string& folder, int64_t ns,
                              std::string_view path, bool keep_local);

}  // namespace orvo::filesync
