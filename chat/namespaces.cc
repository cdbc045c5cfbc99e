/*
 * Builds the request that opens a namespace, sends it and reads the answer into a NamespaceInfo.
 * post_namespace is the plain path. open_namespace_or_pick sends the same request but looks at the
 * status first, so a 404 for a remembered project can lead to a second request through
 * post_namespace, which has no fallback of its own and so ends the attempts at two.
 */
#include "chat/namespaces.h"

#include <ranges>

#include "base/utf8.h"
#include "chat/json_read.h"
#include "chat/projects.h"

namespace orvo::chat {
namespace json = remote::json;

json::Value namespace_request_body(std::string_view project, std::string_view name) {
  json::Object body;
  body.put("namespace", name);
  const Result<ProjectArg> arg = parse_project_arg(project);
  // A text that cannot be parsed is not an error here; it goes out as a name.
  if (arg && std::holds_alternative<ProjectNumber>(*arg)) {
    body.put("project_id", std::get<ProjectNumber>(*arg).value);
  } else {
    body.put("project", utf8::trim(project));
  }
  return body;
}

Result<NamespaceInfo> read_namespace_reply(const json::Value& answer, std::string_view project) {
  const std::optional<int64_t> id = json_i64(answer.find("namespace_id"));
  // The id is the one member a reply must have; the other two fall back to the text sent.
  if (!id) return fail("서버가 namespace id 를 주지 않았습니다");
  NamespaceInfo info;
  info.namespace_id = *id;
  const json::Value* name = answer.find("project");
  info.project = name && name->is_string() ? name->as_string() : std::string(project);
  const std::optional<int64_t> key = json_i64(answer.find("project_id"));
  info.project_key = key ? std::to_string(*key) : std::string(project);
  return info;
}

Result<NamespaceInfo> post_namespace(const client::Client& c, std::string_view project,
                                     std::string_view name) {
  client::Sent sent = client::post(c, "/api/namespaces", namespace_request_body(project, name));
  if (!sent) return fail(client::connect_error(c, sent.error()));
  const json::Value answer = ORVO_TRY(client::check_status(std::move(*sent)));
  return read_namespace_reply(answer, project);
}

namespace {

// The default project to open in place of a remembered one that is gone.
std::optional<std::string> fallback_project(const client::Client& c, std::string_view project) {
  const Result<std::vector<ProjectRow>> rows = list_projects(c);
  // A failed listing counts as having no fallback, so the caller reports the original 404 instead.
  if (!rows) return std::nullopt;
  const auto it = std::ranges::find_if(*rows, &ProjectRow::is_default);
  // Opening the same project again would just repeat the 404.
  if (it == rows->end() || it->key == project) return std::nullopt;
  return it->key;
}

}  // namespace

Result<NamespaceOpen> open_namespace_or_pick(const client::Client& c, std::string_view project,
                                             std::string_view name, bool remembered) {
  client::Sent sent = client::post(c, "/api/namespaces", namespace_request_body(project, name));
  if (!sent) return fail(client::connect_error(c, sent.error()));
  // Has to come before check_status, which takes over the response.
  if (remembered && sent->status == 404) {
    if (const std::optional<std::string> other = fallback_project(c, project)) {
      return NamespaceOpen{ORVO_TRY(post_namespace(c, *other, name)), true};
    }
  }
  const json::Value answer = ORVO_TRY(client::check_status(std::move(*sent)));
  return NamespaceOpen{ORVO_TRY(read_namespace_reply(answer, project)), false};
}

}  // namespace orvo::chat
