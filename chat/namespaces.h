// Opening a project's namespace on the server: POST "/api/namespaces" with
// the namespace name and the project (an id when the project text is a
// number, else its trimmed name, which the server creates when it is new).
//
//   NamespaceOpen open = ORVO_TRY(chat::open_namespace_or_pick(c, "12", "default", remembered));
//   int64_t id = open.info.namespace_id;
//
// A remembered project that the server answers with 404 is replaced, once,
// by the server's default project (fell_back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"

namespace orvo::chat {

struct NamespaceInfo {
  std::string project;      // as the server names it, else the text sent
  std::string project_key;  // its id as decimal text, else the text sent
  int64_t namespace_id = 0;
  friend bool operator==(const NamespaceInfo&, const NamespaceInfo&) = default;
};

struct NamespaceOpen {
  NamespaceInfo info;
  bool fell_back = false;  // the default project was opened instead
};

remote::json::Value namespace_request_body(std::string_view project, std::string_view name);
Result<NamespaceInfo> read_namespace_reply(const remote::json::Value& answer,
                                           std::string_view project);
Result<NamespaceInfo> post_namespace(const client::Client& c, std::string_view project,
                                     std::string_view name);
Result<NamespaceOpen> open_namespace_or_pick(const client::Client& c, std::string_view project,
                                             std::string_view name, bool remembered);

}  // namespace orvo::chat
