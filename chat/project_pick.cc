/*
 * Turns a server action that asks for a project into a card with two parallel arrays, the texts
 * shown and the objects posted back. Both are filled in the same steps, so one position stands for
 * the same choice in each, and "auto" is such a position. Fields of the wrong type do not make it
 * fail: the entry is skipped or a default is used.
 */
#include "chat/project_pick.h"

#include <string>
#include <string_view>

#include "chat/json_read.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;

constexpr std::string_view kQuestionTail =
    ": 기본 프로젝트에는 등록된 자원이 없습니다. 등록할 프로젝트를 선택하십시오. 이름을 직접 "
    "입력하면 그 이름으로 새 프로젝트를 생성합니다. 기본 프로젝트에 등록하면 기본 프로젝트의 "
    "모든 대화에서 이 자원을 사용합니다.";

json::Object pick_to(std::string_view to) {
  json::Object o;
  o.put("to", to);
  return o;
}

// A missing or malformed list counts as permission; an empty array does not, because it lacks
// "here".
bool offers_here(const json::Value& action) {
  const json::Value* choices = action.find("choices");
  if (!choices || !choices->is_array()) return true;
  for (const json::Value& c : choices->as_array()) {
    if (c.is_string() && c.as_string() == "here") return true;
  }
  return false;
}

// Only "new" and "project" can match, so a recommendation of "here" or "cancel" leaves "auto"
// null. Numbers are compared as JSON values: "5" does not match 5.
bool pick_matches(const json::Value& pick, const json::Value& wanted) {
  const std::string to = json_str_field(pick, "to");
  if (to != json_str_field(wanted, "to")) return false;
  if (to == "new") return json_str_field(pick, "name") == json_str_field(wanted, "name");
  if (to == "project") {
    const json::Value* a = pick.find("project_id");
    const json::Value* b = wanted.find("project_id");
    return a && b ? *a == *b : !a && !b;
  }
  return false;
}

}  // namespace

json::Value project_pick_card(const json::Value& action, int64_t turn_id, uint64_t action_index) {
  json::Array options, picks;
  for (const json::Value& p : json_array_field(action, "projects")) {
    const json::Value* id = p.find("id");
    // Skips before either array grows, which keeps their positions aligned.
    if (!id || !id->is_integer()) continue;
    const std::string name = json_str_field(p, "name");
    const std::string group = json_str_field(p, "group");
    const bool grouped = json_str_field(p, "kind") == "group" && !group.empty();
    options.emplace_back(grouped ? name + " · 그룹 " + group : name);
    json::Object pick = pick_to("project");
    pick.put("project_id", *id);
    picks.emplace_back(std::move(pick));
  }
  if (const std::string suggest = json_str_field(action, "suggest"); !suggest.empty()) {
    options.emplace_back("새 프로젝트: " + suggest);
    json::Object pick = pick_to("new");
    pick.put("name", suggest);
    picks.emplace_back(std::move(pick));
  }
  if (offers_here(action)) {
    options.emplace_back("기본 프로젝트에 등록");
    picks.emplace_back(pick_to("here"));
  }
  options.emplace_back("취소");
  picks.emplace_back(pick_to("cancel"));

  // Stays null unless a pick matches; the first match counts. The search has to run before picks
  // is moved into the card.
  json::Value auto_position;
  if (const json::Value* wanted = action.find("auto")) {
    for (size_t i = 0; i < picks.size(); ++i) {
      if (pick_matches(picks[i], *wanted)) {
        auto_position = json::Value(i);
        break;
      }
    }
  }
  const json::Value* uri = json_at(action, "/inner/uri");
  const std::string uri_text = uri && uri->is_string() ? uri->as_string() : "";

  json::Object card;
  card.put("auto", std::move(auto_position));
  // Turn 3 with index 1 gives 193, whose complement is -194. Unsigned arithmetic wraps where a
  // signed product could overflow. Indexes must stay below 64 for ids of neighbouring turns to
  // differ.
  card.put("id", ~static_cast<int64_t>(static_cast<uint64_t>(turn_id) * 64 + action_index));
  card.put("idx", action_index);
  card.put("kind", "project_pick");
  card.put("must_answer", true);
  card.put("options", std::move(options));
  card.put("picks", std::move(picks));
  card.put("question", "프로젝트 선택 · " + uri_text + std::string(kQuestionTail));
  card.put("turn_id", turn_id);
  return card;
}

}  // namespace orvo::chat
