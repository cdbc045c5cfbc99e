// The server's knowledge items of a namespace: list, read, create, change and
// delete, over a transport that sends one request and brings the answer back
// (the server client in the program, a model of the server in tests).
//
//   request(t, "GET", list_path(ns), nullptr)   status and JSON (null when the
//                                               body is empty or no JSON)
//   check_reply(reply)        the body of a 2xx, else its "error" text or
//                             "서버가 오류로 답했습니다(응답 코드 {})"
//   get_item / put_item / create_item / delete_item   the item requests
//   fetch_server_text(...)    a server file's text, fetched once per item
// A 401 on any request fails with "로그인이 끝났습니다. 다시 로그인하십시오".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/error.h"
#include "base/json/json.h"
#include "folders/knowledge/items.h"

namespace orvo::filesync {

// The most a knowledge answer may hold.
inline constexpr size_t kReplyLimit = 16'777'216;

struct RawAnswer {
  uint16_t status = 0;
  std::string body;
};

class KnowledgeTransport {
 public:
  virtual ~KnowledgeTransport() = default;
  // The normalised server address (no trailing '/').
  virtual std::string server() const = 0;
  // Sends the request (a JSON body as "application/json", accepting
  // "application/json") and reads at most kReplyLimit bytes of the answer;
  // every status comes back, transport failures are errors.
  virtual Result<RawAnswer> send(std::string_view method, std::string_view path,
                                 const std::optional<std::string>& json_body) = 0;
};

struct Reply {
  uint16_t status = 0;
  remote::json::Value body;
};

std::string list_path(int64_t ns);
std::string item_path(int64_t ns, int64_t id);

// The body is sent as compact JSON text.
Result<Reply> request(KnowledgeTransport& t, std::string_view method, std::string_view path,
                      const remote::json::Value* body);
Result<void> check_reply(const Reply& reply);

struct Saved {
  ItemRow row;
};
struct Stale {
  int32_t current_rev = 0;
};
using PutOutcome = std::variant<Saved, Stale>;

struct Created {
  int64_t id = 0;
  ItemRow row;
};

// The listing's body: "instructions" and "skills".
Result<remote::json::Value> list_items(KnowledgeTransport& t, int64_t ns);
Result<ItemRow> get_item(KnowledgeTransport& t, int64_t ns, int64_t id);
// A 409 with an integer "/detail/current_rev" is Stale.
Result<PutOutcome> put_item(KnowledgeTransport& t, int64_t ns, int64_t id,
                            const remote::json::Object& body);
Result<Created> create_item(KnowledgeTransport& t, int64_t ns, const remote::json::Object& body);
// 404 counts as done.
Result<void> delete_item(KnowledgeTransport& t, int64_t ns, int64_t id);

// Server texts by (item id, part), filled as items are fetched.
using TextCache = std::map<std::pair<int64_t, std::string>, std::string, std::less<>>;

// Puts every file of the row into the cache under (id, part).
void cache_item(TextCache& cache, int64_t id, const ItemRow& row);
// The cached text, else the item is fetched and cached; still missing:
// "서버에 그 파일이 없습니다".
Result<std::string> fetch_server_text(KnowledgeTransport& t, int64_t ns, TextCache& cache,
                                      int64_t id, std::string_view part);

}  // namespace orvo::filesync
