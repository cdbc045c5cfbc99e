// The chat's side of the test server: projects, repository registrations,
// namespaces, models and conversations that a test sets up and the chat
// reads through the real API.
//
//   TestServer server;
//   ChatServer chat(server);
//   chat.add_project(personal_project(1, "기본", true));
//   chat.register_repo(git_repo(7, "https://git.example/org/app.git"));
//   ... the chat settles its project against server.url() ...
//   EXPECT_EQ(chat.namespace_bodies().back().find("project_id")->as_unsigned(), 7u);
//
// Routes:
//   GET  /api/projects?scope=member  every project with its id (404 after
//        without_member_scope(), as an older server answers)
//   GET  /api/projects               the same list
//   GET  /api/repos/match            git: a registration matches by "origin"
//        or "root"; kind=svn: by "origin" and, when sent, "repo" and "uuid";
//        answers {"matches": [...], "pick": ...}
//   POST /api/namespaces             opens a project by "project_id" (404
//        when there is none) or by "project" name (created as a personal
//        project when new); namespace ids count from 100 per project and name
//   GET  /api/models                 the answer set_models gave ({} before)
//   GET  /api/namespaces/{id}/conversations[/{cid}]
// Tests replace a route with server.on() to script failures.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"
#include "testing/server.h"

namespace testing_support {

struct FakeProject {
  int64_t id = 0;
  std::string name;
  std::string kind = "personal";  // or "group"
  std::string group;              // the group's name for kind "group"
  std::string group_kind;         // "all" for a project of the whole group
  bool is_default = false;
  std::optional<bool> reachable;  // sent only when set
};

struct RepoEntry {
  int64_t project_id = 0;
  std::string origin;  // the git origin, or the Subversion URL
  std::string root;    // the git root commit
  bool svn = false;
  std::string repo, uuid;  // Subversion repository root and UUID
};

FakeProject personal_project(int64_t id, std::string name, bool is_default = false);
FakeProject group_project(int64_t id, std::string name, std::string group);
RepoEntry git_repo(int64_t project_id, std::string origin, std::string root = "");
RepoEntry svn_repo(int64_t project_id, std::string url, std::string repo, std::string uuid);

class ChatServer {
 public:
  explicit ChatServer(TestServer& server);
  // Stops the server: its routes point at this object, and a worker that
  // outlives a test may still ask.
  ~ChatServer();
  ChatServer(const ChatServer&) = delete;
  ChatServer& operator=(const ChatServer&) = delete;

  void add_project(FakeProject p);
  void without_member_scope();
  void register_repo(RepoEntry e);
  // The project id the match answer names as "pick".
  void set_pick(std::optional<int64_t> id);
  void set_models(std::string_view answer_json);
  // A conversation of a namespace; its detail answer ({"conversation": ...,
  // "turns": [...]}) defaults to the conversation alone.
  void add_conversation(int64_t namespace_id, std::string_view conversation_json,
                        std::string_view detail_json = "");

  std::vector<FakeProject> projects() const;
  std::vector<remote::json::Value> namespace_bodies() const;
  // The query members of every match request, in order.
  std::vector<std::map<std::string, std::string>> match_queries() const;

 private:
  remote::json::Value project_value(const FakeProject& p) const;
  Answer on_projects(bool member) const;
  Answer on_match(const SeenRequest& r);
  Answer on_namespace(const SeenRequest& r);

  TestServer& server_;
  mutable std::mutex mu_;
  std::vector<FakeProject> projects_;
  bool member_scope_ = true;
  std::vector<RepoEntry> repos_;
  std::optional<int64_t> pick_;
  std::string models_ = "{}";
  std::map<std::pair<int64_t, std::string>, int64_t> namespaces_;
  std::vector<remote::json::Value> namespace_bodies_;
  std::vector<std::map<std::string, std::string>> match_queries_;
  std::map<int64_t, std::vector<std::pair<remote::json::Value, remote::json::Value>>>
      conversations_;
};

// The members of a query text ("a=1&b=x%20y"), percent-decoded.
std::map<std::string, std::string> parse_query(std::string_view query);

}  // namespace testing_support
