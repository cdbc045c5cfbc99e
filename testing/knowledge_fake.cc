/*
 * Keeps items as JSON objects in a map by id and answers requests against them. A request is
 * logged first, then its path is turned into an id, then a scripted answer is looked for, and only
 * after that does the model itself reply. Tests change the same map directly through the add, edit
 * and remove calls. One mutex guards the items, the scripts and the log: public methods take it,
 * while handle_locked and insert expect it held and would deadlock if they took it again.
 */
#include "testing/knowledge_fake.h"

#include <charconv>

#include "testing/server.h"

namespace testing_support {
namespace {

namespace json = remote::json;

FakeKnowledge::Answer answer(int status, const json::Value& v) {
  return FakeKnowledge::Answer{.status = status, .body = json::to_compact_text(v)};
}

FakeKnowledge::Answer error(int status, std::string_view text) {
  json::Object o;
  o.put("error", text);
  return answer(status, o);
}

json::Value wrapped(const json::Object& item) {
  json::Object o;
  o.put("item", item);
  return o;
}

// The listing form of an item: no texts.
json::Value listed(const json::Object& item) {
  json::Object out = item;
  out.erase("body");
  // The result has a "files" array even when the item has none, and an entry without a path
  // becomes an empty object.
  json::Array files;
  if (const json::Value* f = item.find("files"); f && f->is_array()) {
    for (const json::Value& entry : f->as_array()) {
      json::Object only;
      if (const json::Value* p = entry.find("path")) only.put("path", *p);
      files.emplace_back(std::move(only));
    }
  }
  out.put("files", std::move(files));
  return out;
}

json::Array file_array(const std::vector<std::pair<std::string, std::string>>& files) {
  json::Array out;
  for (const auto& [path, text] : files) {
    json::Object o;
    o.put("path", path);
    o.put("text", text);
    out.emplace_back(std::move(o));
  }
  return out;
}

// The item id of a path under the namespace's list path: 0 for the list
// path itself, -1 for any other path.
int64_t id_of(std::string_view path, int64_t ns) {
  // For namespace 7, "/api/namespaces/7/knowledge/12" gives 12. A trailing slash, "/12x", "/0" and
  // a number too large for int64_t all give -1, as does a longer word such as "/knowledgebase",
  // which lacks the slash after the base.
  const std::string base = "/api/namespaces/" + std::to_string(ns) + "/knowledge";
  if (!path.starts_with(base)) return -1;
  path.remove_prefix(base.size());
  if (path.empty()) return 0;
  if (!path.starts_with('/')) return -1;
  path.remove_prefix(1);
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), id);
  if (ec != std::errc() || end != path.data() + path.size() || id <= 0) return -1;
  return id;
}

}  // namespace

FakeKnowledge::Answer FakeKnowledge::handle(std::string_view method, std::string_view path,
                                            std::string_view body) {
  std::lock_guard lock(mu_);
  Result<json::Value> parsed = json::parse(body);
  // A body that does not parse is treated as null, not refused here; POST and PUT then answer 400
  // for it where they need an object.
  json::Value value = parsed ? std::move(*parsed) : json::Value();
  log_.push_back(Seen{.method = std::string(method), .path = std::string(path), .body = value});
  const int64_t id = id_of(path, ns_);
  if (id < 0) return error(404, "no route");
  // The oldest matching script wins and is used up, so two scripts for one call are served in the
  // order they were added. The stored items stay untouched: a scripted PUT answer changes nothing,
  // whatever its status.
  for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
    if (it->first.method == method && it->first.id == id) {
      Answer a = std::move(it->second);
      scripted_.erase(it);
      return a;
    }
  }
  return handle_locked(method, id, value);
}

FakeKnowledge::Answer FakeKnowledge::handle_locked(std::string_view method, int64_t id,
                                                   const json::Value& body) {
  if (id == 0 && method == "GET") {
    json::Array instructions;
    json::Array skills;
    for (const auto& [item_id, item] : items_) {
      const json::Value* kind = item.find("kind");
      (kind && *kind == json::Value("skill") ? skills : instructions).push_back(listed(item));
    }
    json::Object o;
    o.put("instructions", std::move(instructions));
    o.put("skills", std::move(skills));
    return answer(200, o);
  }
  if (id == 0 && method == "POST") {
    const json::Object* o = body.if_object();
    if (!o || !o->find("kind")) return error(400, "kind is missing");
    json::Object item = *o;
    if (!item.find("files")) item.put("files", json::Array());
    // insert overwrites any "id" or "rev" the client sent, so a created item starts at rev 1 under
    // a fresh id.
    const int64_t new_id = insert(std::move(item));
    return answer(200, wrapped(items_.at(new_id)));
  }
  const auto it = items_.find(id);
  // Id 0 gets here for methods other than GET and POST on the list path, which therefore answer
  // 404, not 405.
  if (id == 0 || it == items_.end()) return error(404, "그런 지식이 없습니다");
  json::Object& item = it->second;
  const int64_t current = item.find("rev")->as_unsigned();
  if (method == "GET") return answer(200, wrapped(item));
  if (method == "DELETE") {
    items_.erase(it);
    return answer(200, json::Object());
  }
  if (method != "PUT") return error(405, "method");
  const json::Object* changes = body.if_object();
  if (!changes) return error(400, "body");
  // Without base_rev the change is applied unchecked. With one it must be an unsigned number equal
  // to the stored rev: base_rev 2 against rev 3 gives 409 with current_rev 3, and so does the
  // string "3". Nothing has been modified at this point, so a refused change leaves the item
  // whole.
  if (const json::Value* base = changes->find("base_rev");
      base && !(base->kind() == json::Kind::Unsigned &&
                base->as_unsigned() == static_cast<uint64_t>(current))) {
    json::Object detail;
    detail.put("current_rev", current);
    json::Object o;
    o.put("error", "다른 곳에서 먼저 바뀌었습니다");
    o.put("detail", std::move(detail));
    return answer(409, o);
  }
  for (const json::Member& m : *changes)
    if (m.name != "base_rev") item.put(m.name, m.value);
  // Written after the members are copied, so a "rev" among the changes cannot replace the count.
  item.put("rev", current + 1);
  return answer(200, wrapped(item));
}

int64_t FakeKnowledge::insert(json::Object item) {
  // Ids only count up, so a removed item's id is not given to a later one.
  const int64_t id = next_id_++;
  item.put("id", id);
  item.put("rev", 1);
  items_[id] = std::move(item);
  return id;
}

void FakeKnowledge::add_routes(TestServer& server) {
  // The handler keeps a plain pointer to this object, which must outlive the requests the server
  // serves. The pattern covers other namespaces too, and handle answers those with 404.
  server.on("*", "/api/namespaces/.*", [this](const SeenRequest& r) {
    const Answer a = handle(r.method, r.path, r.body);
    return json_answer(a.body, a.status);
  });
}

int64_t FakeKnowledge::add_instruction(std::string_view folder, std::string_view name,
                                       std::string_view body) {
  std::lock_guard lock(mu_);
  json::Object o;
  o.put("kind", "instruction");
  o.put("folder", folder);
  o.put("name", name);
  o.put("body", body);
  o.put("files", json::Array());
  return insert(std::move(o));
}

int64_t FakeKnowledge::add_skill(std::string_view folder, std::string_view name,
                                 std::string_view description, std::string_view body,
                                 const std::vector<std::pair<std::string, std::string>>& files) {
  std::lock_guard lock(mu_);
  json::Object o;
  o.put("kind", "skill");
  o.put("folder", folder);
  o.put("name", name);
  o.put("description", description);
  o.put("body", body);
  o.put("files", file_array(files));
  return insert(std::move(o));
}

void FakeKnowledge::edit(int64_t id,
                         const std::vector<std::pair<std::string, json::Value>>& members) {
  std::lock_guard lock(mu_);
  // An unknown id throws std::out_of_range. The rev rises once however many members are given,
  // which makes a client's older base_rev conflict on its next PUT.
  json::Object& item = items_.at(id);
  for (const auto& [name, value] : members) item.put(name, value);
  item.put("rev", item.find("rev")->as_unsigned() + 1);
}

void FakeKnowledge::remove(int64_t id) {
  std::lock_guard lock(mu_);
  items_.erase(id);
}

json::Value FakeKnowledge::item(int64_t id) const {
  std::lock_guard lock(mu_);
  const auto it = items_.find(id);
  return it == items_.end() ? json::Value() : json::Value(it->second);
}

int32_t FakeKnowledge::rev(int64_t id) const {
  std::lock_guard lock(mu_);
  return static_cast<int32_t>(items_.at(id).find("rev")->as_unsigned());
}

std::vector<int64_t> FakeKnowledge::ids() const {
  std::lock_guard lock(mu_);
  std::vector<int64_t> out;
  for (const auto& entry : items_) out.push_back(entry.first);
  return out;
}

void FakeKnowledge::script(Call call, int status, std::string body) {
  std::lock_guard lock(mu_);
  scripted_.emplace_back(std::move(call), Answer{.status = status, .body = std::move(body)});
}

std::vector<FakeKnowledge::Seen> FakeKnowledge::seen() const {
  std::lock_guard lock(mu_);
  return log_;
}

size_t FakeKnowledge::count(std::string_view method, int64_t id) const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  // Counts from the log, so scripted and refused requests are included, but only those since the
  // last clear_log.
  for (const Seen& s : log_)
    if (s.method == method && id_of(s.path, ns_) == id) ++n;
  return n;
}

void FakeKnowledge::clear_log() {
  std::lock_guard lock(mu_);
  log_.clear();
}

}  // namespace testing_support
