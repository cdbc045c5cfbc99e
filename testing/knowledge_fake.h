// A model of the server's knowledge items of one namespace, for the sync's
// tests: the list, read, create, change and delete requests under
// "/api/namespaces/{ns}/knowledge", with revs that count every change and a
// 409 {"detail": {"current_rev": n}} for a change sent against an older rev.
// It answers in-process (handle) or on a TestServer (add_routes).
//
//   FakeKnowledge server(7);
//   int64_t id = server.add_instruction("team", "a.md", "text");
//   server.edit(id, {{"body", "changed"}});          // as another user would
//   server.script(FakeKnowledge::Call{"PUT", id}, 500, R"({"error":"down"})");
//
// Listing entries carry every member but the texts: "body" is left out and
// "files" holds {"path"} objects. Requests are logged in order.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"

namespace testing_support {

class TestServer;

class FakeKnowledge {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };
  struct Seen {
    std::string method;
    std::string path;
    remote::json::Value body;  // null without a JSON body
  };
  // A request to script: a method and an item id (0: the list path).
  struct Call {
    std::string method;
    int64_t id = 0;
  };

  explicit FakeKnowledge(int64_t ns = 1) : ns_(ns) {}

  Answer handle(std::string_view method, std::string_view path, std::string_view body);
  void add_routes(TestServer& server);

  int64_t add_instruction(std::string_view folder, std::string_view name, std::string_view body);
  int64_t add_skill(std::string_view folder, std::string_view name, std::string_view description,
                    std::string_view body,
                    const std::vector<std::pair<std::string, std::string>>& files = {});
  // Members replaced as another client would; the rev goes up by one.
  void edit(int64_t id, const std::vector<std::pair<std::string, remote::json::Value>>& members);
  void remove(int64_t id);

  // The item as stored (null when there is none), its rev, and all ids.
  remote::json::Value item(int64_t id) const;
  int32_t rev(int64_t id) const;
  std::vector<int64_t> ids() const;

  // The next matching request gets this answer instead (once per call).
  void script(Call call, int status, std::string body);

  std::vector<Seen> seen() const;
  // Requests of one method to one item (0: the list path).
  size_t count(std::string_view method, int64_t id = 0) const;
  void clear_log();

 private:
  Answer handle_locked(std::string_view method, int64_t id, const remote::json::Value& body);
  int64_t insert(remote::json::Object item);

  mutable std::mutex mu_;
  int64_t ns_;
  int64_t next_id_ = 1;
  std::map<int64_t, remote::json::Object> items_;
  std::deque<std::pair<Call, Answer>> scripted_;
  std::vector<Seen> log_;
};

}  // namespace testing_support
