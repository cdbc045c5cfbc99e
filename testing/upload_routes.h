// The upload side of the test server: routes that create an upload, take its
// files and finish it, and readers of what a client sent, from the request log.
//
//   TestServer server;
//   serve_uploads(server, {.parts = true});
//   ... run the transfer against server.url() ...
//   auto batches = upload_batches(server);          // each files request's items
//   auto files = uploaded_files(server);            // path -> text, chunks joined
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "testing/server.h"

namespace testing_support {

struct UploadRouteOptions {
  bool parts = true;
  int64_t upload_id = 7;
  // The finish answer.
  std::string finish = R"({"message":"분석을 시작했습니다","run_id":41,"resource_id":9})";
};

void serve_uploads(TestServer& server, const UploadRouteOptions& options = {});

// The "files" array of every files request for the upload, in order.
std::vector<remote::json::Array> upload_batches(const TestServer& server, int64_t upload_id = 7);
// Each file's text as the server would store it: whole items replace, chunks
// with "append" true extend.
std::map<std::string, std::string> uploaded_files(const TestServer& server, int64_t upload_id = 7);

}  // namespace testing_support
