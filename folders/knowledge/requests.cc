/*
 * Turns each knowledge operation into one HTTP request and its answer into a typed result. Every
 * call goes through request(), which handles a lost login for all of them, and then through
 * check_reply(), after any status the operation treats specially, such as 409 for a change or 404
 * for a deletion. Fetched texts go into a cache owned by the caller, so the files of one item can
 * share a request.
 */
#include "folders/knowledge/requests.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;

// Lives as long as the program, so item_of can return a reference to it when the answer has no
// "item".
const json::Value kNull;

// The result may point into the reply, which must therefore outlive it.
const json::Value& item_of(const Reply& reply) {
  const json::Value* item = reply.body.find("item");
  return item ? *item : kNull;
}

}  // namespace

std::string list_path(int64_t ns) {
  return "/api/namespaces/" + std::to_string(ns) + "/knowledge";
}

std::string item_path(int64_t ns, int64_t id) {
  return list_path(ns) + "/" + std::to_string(id);
}

Result<Reply> request(KnowledgeTransport& t, std::string_view method, std::string_view path,
                      const json::Value* body) {
  std::optional<std::string> text;
  if (body) text = json::to_compact_text(*body);
  const RawAnswer answer = ORVO_TRY(t.send(method, path, text));
  // Checked before the body is parsed and before any caller sees the status.
  if (answer.status == 401) return fail("로그인이 끝났습니다. 다시 로그인하십시오");
  Reply reply{.status = answer.status, .body = {}};
  // A body that is no JSON is not an error here. The status is still passed on, so an error page
  // in HTML ends in check_reply's message with the response code.
  if (Result<json::Value> parsed = json::parse(answer.body)) reply.body = std::move(*parsed);
  return reply;
}

Result<void> check_reply(const Reply& reply) {
  if (reply.status >= 200 && reply.status <= 299) return {};
  // The server's own text is used only when it is a string that is not empty.
  if (const json::Value* e = reply.body.find("error");
      e && e->is_string() && !e->as_string().empty())
    return fail(e->as_string());
  return fail("서버가 오류로 답했습니다(응답 코드 " + std::to_string(reply.status) + ")");
}

Result<json::Value> list_items(KnowledgeTransport& t, int64_t ns) {
  Reply reply = ORVO_TRY(request(t, "GET", list_path(ns), nullptr));
  ORVO_TRY(check_reply(reply));
  return std::move(reply.body);
}

Result<ItemRow> get_item(KnowledgeTransport& t, int64_t ns, int64_t id) {
  const Reply reply = ORVO_TRY(request(t, "GET", item_path(ns, id), nullptr));
  ORVO_TRY(check_reply(reply));
  return read_item_row(item_of(reply));
}

Result<PutOutcome> put_item(KnowledgeTransport& t, int64_t ns, int64_t id,
                            const json::Object& body) {
  const json::Value value(body);
  const Reply reply = ORVO_TRY(request(t, "PUT", item_path(ns, id), &value));
  if (reply.status == 409) {
    const json::Value* detail = reply.body.find("detail");
    const json::Value* current = detail ? detail->find("current_rev") : nullptr;
    // Only an integer of the signed 64-bit range counts.
    if (current && (current->kind() == json::Kind::Negative ||
                    (current->kind() == json::Kind::Unsigned &&
                     current->as_unsigned() <= static_cast<uint64_t>(INT64_MAX))))
      return Stale{.current_rev = rev_of(current)};
  }
  // A 409 without a usable current_rev also ends here and fails like any other error.
  ORVO_TRY(check_reply(reply));
  return Saved{.row = read_item_row(item_of(reply))};
}

Result<Created> create_item(KnowledgeTransport& t, int64_t ns, const json::Object& body) {
  const json::Value value(body);
  const Reply reply = ORVO_TRY(request(t, "POST", list_path(ns), &value));
  ORVO_TRY(check_reply(reply));
  const json::Value& item = item_of(reply);
  return Created{.id = integer_of(item.find("id")), .row = read_item_row(item)};
}

Result<void> delete_item(KnowledgeTransport& t, int64_t ns, int64_t id) {
  const Reply reply = ORVO_TRY(request(t, "DELETE", item_path(ns, id), nullptr));
  // The item is already gone, which is what the caller wanted, so a repeated deletion succeeds.
  if (reply.status == 404) return {};
  return check_reply(reply);
}

void cache_item(TextCache& cache, int64_t id, const ItemRow& row) {
  for (ItemFile& f : item_files(row)) cache[{id, std::move(f.part)}] = std::move(f.text);
}

Result<std::string> fetch_server_text(KnowledgeTransport& t, int64_t ns, TextCache& cache,
                                      int64_t id, std::string_view part) {
  const auto key = std::pair<int64_t, std::string>(id, part);
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  // Caches every file of the item, so asking for another part of it later needs no request. A part
  // the item lacks is not remembered, and asking for it again fetches the item again.
  cache_item(cache, id, ORVO_TRY(get_item(t, ns, id)));
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  return fail("서버에 그 파일이 없습니다");
}

}  // namespace orvo::filesync
