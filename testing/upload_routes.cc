/*
 * Scripts the server side of an upload with fixed replies, and rebuilds what the client sent from
 * the request log alone: upload_batches reads the logged bodies and uploaded_files folds those
 * batches into one text per path.
 */
#include "testing/upload_routes.h"

namespace testing_support {

namespace json = remote::json;

void serve_uploads(TestServer& server, const UploadRouteOptions& options) {
  json::Object created;
  created.put("upload_id", options.upload_id);
  created.put("parts", options.parts);
  server.on("POST", "/api/uploads", value_answer(created));
  // Any run of digits is taken as the id here; upload_batches tells uploads apart by asking the
  // log for one exact path.
  server.on("POST", "/api/uploads/\\d+/files", json_answer(R"({"ok":true})"));
  server.on("POST", "/api/uploads/\\d+/finish", json_answer(options.finish));
}

std::vector<json::Array> upload_batches(const TestServer& server, int64_t upload_id) {
  std::vector<json::Array> out;
  const std::string path = "/api/uploads/" + std::to_string(upload_id) + "/files";
  for (const SeenRequest& r : server.requests("POST", path)) {
    const json::Value body = r.json();
    const json::Value* files = body.find("files");
    // A body without a "files" array still adds an empty batch, so the result has one entry per
    // logged request.
    out.push_back(files && files->is_array() ? files->as_array() : json::Array{});
  }
  return out;
}

std::map<std::string, std::string> uploaded_files(const TestServer& server, int64_t upload_id) {
  std::map<std::string, std::string> files;
  for (const json::Array& batch : upload_batches(server, upload_id)) {
    for (const json::Value& item : batch) {
      const json::Value* path = item.find("path");
      const json::Value* text = item.find("text");
      const json::Value* append = item.find("append");
      if (!path || !path->is_string() || !text || !text->is_string()) continue;
      // The entry is created empty, so an append chunk may come first. Items "ab", then "c" with
      // append, give "abc"; a later "d" without append leaves just "d".
      std::string& stored = files[path->as_string()];
      if (append && append->is_bool() && append->as_bool()) {
        stored += text->as_string();
      } else {
        stored = text->as_string();
      }
    }
  }
  return files;
}

}  // namespace testing_support
