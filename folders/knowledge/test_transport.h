// The knowledge requests of the sync's tests answered in-process by the model
// of the server (testing/knowledge_fake.h), and item rows built in one line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "folders/knowledge/requests.h"
#include "testing/knowledge_fake.h"

namespace orvo::filesync {

// Answers each request within the call by handing it to the shared model of the server.
class FakeTransport : public KnowledgeTransport {
 public:
  // The fake is kept by reference, so it must outlive the transport.
  explicit FakeTransport(testing_support::FakeKnowledge& fake,
                         std::string server = "https://orvo.example")
      : fake_(fake), server_(std::move(server)) {}
  std::string server() const override { return server_; }
  Result<RawAnswer> send(std::string_view method, std::string_view path,
                         const std::optional<std::string>& json_body) override {
    // A request without a body reaches the fake as an empty string, so the two look the same to
    // it.
    const auto a = fake_.handle(method, path, json_body.value_or(""));
    // An error status from the model travels as an ordinary answer; no path here returns a failed
    // Result.
    return RawAnswer{.status = static_cast<uint16_t>(a.status), .body = a.body};
  }

 private:
  testing_support::FakeKnowledge& fake_;
  std::string server_;
};

// The strings are moved into the row; the description stays empty, as does the file list unless
// one is given.
inline ItemRow test_row(std::string kind, std::string name, std::string folder, std::string body,
                        int32_t rev, std::vector<RowFile> files = {}) {
  return ItemRow{.kind = std::move(kind),
                 .name = std::move(name),
                 .folder = std::move(folder),
                 .description = "",
                 .body = std::move(body),
                 .files = std::move(files),
                 .rev = rev};
}

}  // namespace orvo::filesync
