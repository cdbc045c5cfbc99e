/*
 * Keeps a chat backend in memory and answers a TestServer's routes from it. Tests fill the state
 * through the setters; the handlers registered in the constructor read it, and the match and
 * namespace handlers also record what they were asked, for tests to read back. Opening a namespace
 * can itself add a project, which later project lists and matches then see. One mutex guards all
 * this state, because requests may arrive while a test is reading or changing it.
 */
#include "testing/chat_routes.h"

#include <algorithm>
#include <utility>

namespace testing_support {

namespace json = remote::json;

// Splits at '&' and '=' before decoding, so an encoded %26 or %3D stays inside its value. A
// repeated name keeps its last value, and a part without '=' gets an empty one.
std::map<std::string, std::string> parse_query(std::string_view query) {
  const auto decode = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Needs two characters after the '%', so a cut-off "%2" at the end is copied as it stands.
      // The two are expected to be hex digits; stoi throws when it can read no number.
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += s[i] == '+' ? ' ' : s[i];
      }
    }
    return out;
  };
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const size_t eq = part.find('=');
    // Only the first '=' separates, so "a=b=c" gives a the value "b=c".
    out[decode(part.substr(0, eq))] =
        eq == std::string_view::npos ? "" : decode(part.substr(eq + 1));
    // The npos check ends the loop: npos + 1 wraps to 0, and substr(0) would return the same text
    // again.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return out;
}

// Leaves reachable unset, so the project list omits that member until a test sets it.
FakeProject personal_project(int64_t id, std::string name, bool is_default) {
  FakeProject p;
  p.id = id;
  p.name = std::move(name);
  p.is_default = is_default;
  return p;
}

FakeProject group_project(int64_t id, std::string name, std::string group) {
  FakeProject p = personal_project(id, std::move(name));
  p.kind = "group";
  p.group = std::move(group);
  return p;
}

// With an empty root the entry can be found by its origin alone; on_match does not compare empty
// roots.
RepoEntry git_repo(int64_t project_id, std::string origin, std::string root) {
  RepoEntry e;
  e.project_id = project_id;
  e.origin = std::move(origin);
  e.root = std::move(root);
  return e;
}

// The URL goes into origin, the field on_match compares for both kinds; the svn flag keeps the
// entry out of git matches.
RepoEntry svn_repo(int64_t project_id, std::string url, std::string repo, std::string uuid) {
  RepoEntry e = git_repo(project_id, std::move(url));
  e.svn = true;
  e.repo = std::move(repo);
  e.uuid = std::move(uuid);
  return e;
}

// The body runs before the members are destroyed, so the server is stopped while the mutex and the
// lists still exist. The server must outlive this object.
ChatServer::~ChatServer() {
  server_.stop();
}

// Every handler captures this, so the object must stay at one address while the routes are in use.
ChatServer::ChatServer(TestServer& server) : server_(server) {
  server.on("GET", "/api/projects", [this](const SeenRequest& r) {
    return on_projects(r.target.find("scope=member") != std::string::npos);
  });
  server.on("GET", "/api/repos/match", [this](const SeenRequest& r) { return on_match(r); });
  server.on("POST", "/api/namespaces", [this](const SeenRequest& r) { return on_namespace(r); });
  server.on("GET", "/api/models", [this](const SeenRequest&) {
    std::lock_guard lock(mu_);
    return json_answer(models_);
  });
  server.on("GET", "/api/namespaces/(\\d+)/conversations", [this](const SeenRequest& r) {
    std::lock_guard lock(mu_);
    json::Array list;
    // Indexing creates an empty entry for an unknown namespace, so the answer is an empty list and
    // not a 404.
    for (const auto& [c, detail] : conversations_[std::stoll(r.captures[0])]) list.push_back(c);
    json::Object o;
    o.put("conversations", std::move(list));
    return value_answer(json::Value(std::move(o)));
  });
  server.on("GET", "/api/namespaces/(\\d+)/conversations/(-?\\d+)", [this](const SeenRequest& r) {
    std::lock_guard lock(mu_);
    const int64_t id = std::stoll(r.captures[1]);
    for (const auto& [c, detail] : conversations_[std::stoll(r.captures[0])]) {
      // A conversation without an "id" still shows in the list above but cannot be fetched by this
      // route.
      const json::Value* cid = c.find("id");
      if (cid && *cid == json::Value(id)) {
        return value_answer(detail);
      }
    }
    return error_answer(404, "대화를 찾지 못했습니다");
  });
}

void ChatServer::add_project(FakeProject p) {
  std::lock_guard lock(mu_);
  projects_.push_back(std::move(p));
}

// There is no way back: once called, the member scope answers 404 for the life of this object,
// while the plain project list keeps working.
void ChatServer::without_member_scope() {
  std::lock_guard lock(mu_);
  member_scope_ = false;
}

void ChatServer::register_repo(RepoEntry e) {
  std::lock_guard lock(mu_);
  repos_.push_back(std::move(e));
}

// An empty value drops "pick" from the match answer. The id is not checked against the projects.
void ChatServer::set_pick(std::optional<int64_t> id) {
  std::lock_guard lock(mu_);
  pick_ = id;
}

// Stored as text and sent unparsed, so a test can also supply a malformed answer.
void ChatServer::set_models(std::string_view answer_json) {
  std::lock_guard lock(mu_);
  models_ = std::string(answer_json);
}

void ChatServer::add_conversation(int64_t namespace_id, std::string_view conversation_json,
                                  std::string_view detail_json) {
  std::lock_guard lock(mu_);
  // Both texts must be valid JSON, as the parse result is unwrapped without a check.
  json::Value c = json::parse(conversation_json).value();
  json::Value detail;
  if (detail_json.empty()) {
    json::Object o;
    // Copies the conversation, since the original is moved into the list further down.
    o.put("conversation", c);
    detail = std::move(o);
  } else {
    detail = json::parse(detail_json).value();
  }
  conversations_[namespace_id].emplace_back(std::move(c), std::move(detail));
}

// Returns a copy made under the lock, as the next two getters do, so a test can go through it
// while requests are still changing the original.
std::vector<FakeProject> ChatServer::projects() const {
  std::lock_guard lock(mu_);
  return projects_;
}

std::vector<json::Value> ChatServer::namespace_bodies() const {
  std::lock_guard lock(mu_);
  return namespace_bodies_;
}

std::vector<std::map<std::string, std::string>> ChatServer::match_queries() const {
  std::lock_guard lock(mu_);
  return match_queries_;
}

// Takes no lock itself: on_projects already holds mu_, which is not recursive, and passes a
// reference into projects_.
json::Value ChatServer::project_value(const FakeProject& p) const {
  json::Object o;
  o.put("id", p.id);
  o.put("name", p.name);
  o.put("kind", p.kind);
  if (!p.group.empty()) o.put("group", p.group);
  if (!p.group_kind.empty()) o.put("group_kind", p.group_kind);
  o.put("is_default", p.is_default);
  // Three states reach the client: true, false, or no member at all.
  if (p.reachable) o.put("reachable", *p.reachable);
  return o;
}

Answer ChatServer::on_projects(bool member) const {
  std::lock_guard lock(mu_);
  if (member && !member_scope_) return error_answer(404, "no route");
  json::Array list;
  for (const FakeProject& p : projects_) list.push_back(project_value(p));
  return value_answer(json::Value(std::move(list)));
}

Answer ChatServer::on_match(const SeenRequest& r) {
  const size_t q = r.target.find('?');
  std::map<std::string, std::string> query = parse_query(
      q == std::string::npos ? std::string_view() : std::string_view(r.target).substr(q + 1));
  std::lock_guard lock(mu_);
  // Recorded before the lookup of "kind" below, which inserts an empty entry when it was not sent;
  // the record thus holds just what the request contained.
  match_queries_.push_back(query);
  const bool svn = query["kind"] == "svn";
  // Tells a member that was not sent (null) from one sent empty.
  const auto sent = [&](const std::string& name) -> const std::string* {
    const auto it = query.find(name);
    return it == query.end() ? nullptr : &it->second;
  };
  json::Array matches;
  for (const RepoEntry& e : repos_) {
    bool hit = false;
    if (svn) {
      // The origin is required, while repo and uuid narrow the match only when sent: an entry with
      // uuid "u1" matches a request without a uuid, but not one with "u2".
      hit = e.svn && sent("origin") && *sent("origin") == e.origin &&
            (!sent("repo") || *sent("repo") == e.repo) &&
            (!sent("uuid") || *sent("uuid") == e.uuid);
    } else {
      // Either origin or root is enough. Without the check for an empty e.root, a request sending
      // an empty root would match every git entry registered without one.
      hit = !e.svn && ((sent("origin") && *sent("origin") == e.origin) ||
                       (sent("root") && !e.root.empty() && *sent("root") == e.root));
    }
    if (!hit) continue;
    const auto p = std::ranges::find(projects_, e.project_id, &FakeProject::id);
    json::Object m;
    m.put("project_id", e.project_id);
    // An entry whose project was not added still matches, but its answer carries the project_id
    // alone.
    if (p != projects_.end()) {
      m.put("project", p->name);
      m.put("kind", p->kind);
      if (p->kind == "group") m.put("group", p->group);
      m.put("is_default", p->is_default);
    }
    matches.push_back(std::move(m));
  }
  json::Object o;
  o.put("matches", std::move(matches));
  if (pick_) o.put("pick", *pick_);
  return value_answer(json::Value(std::move(o)));
}

Answer ChatServer::on_namespace(const SeenRequest& r) {
  const json::Value body = r.json();
  std::lock_guard lock(mu_);
  // Recorded before any check, so tests also see the bodies of refused requests.
  namespace_bodies_.push_back(body);
  const json::Value* name = body.find("namespace");
  if (!name || !name->is_string()) return error_answer(400, "namespace 가 없습니다");
  const FakeProject* project = nullptr;
  // An integer project_id takes precedence over a project name; one of another type is ignored and
  // the name is tried.
  if (const json::Value* id = body.find("project_id"); id && id->is_integer()) {
    const int64_t want = id->kind() == json::Kind::Negative
                             ? id->as_negative()
                             : static_cast<int64_t>(id->as_unsigned());
    const auto it = std::ranges::find(projects_, want, &FakeProject::id);
    if (it == projects_.end()) return error_answer(404, "프로젝트를 찾지 못했습니다");
    project = &*it;
  } else if (const json::Value* text = body.find("project"); text && text->is_string()) {
    const auto it = std::ranges::find(projects_, text->as_string(), &FakeProject::name);
    if (it != projects_.end()) {
      project = &*it;
    } else {
      int64_t next = 1;
      // One above the highest id in use: projects 1 and 7 give 8, and an empty list gives 1.
      for (const FakeProject& p : projects_) next = std::max(next, p.id + 1);
      projects_.push_back(personal_project(next, text->as_string()));
      // Taken after push_back, which may move the elements. It stays valid to the end because the
      // lock is held and nothing more is added.
      project = &projects_.back();
    }
  } else {
    return error_answer(400, "프로젝트가 없습니다");
  }
  const auto key = std::make_pair(project->id, name->as_string());
  // The size is read before the insertion, so the first pair gets 100 and the second 101. A known
  // pair keeps its number, and as entries are not removed, no number is given twice.
  auto [it, added] = namespaces_.try_emplace(key, 100 + static_cast<int64_t>(namespaces_.size()));
  json::Object o;
  o.put("namespace_id", it->second);
  o.put("project", project->name);
  o.put("project_id", project->id);
  return value_answer(json::Value(std::move(o)));
}

}  // namespace testing_support
