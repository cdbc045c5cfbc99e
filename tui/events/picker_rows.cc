/*
 * Turns projects, models and conversations into picker rows. The text to be shown is cleaned,
 * while the key keeps the raw id, since it must still match when the row is chosen. Sorting and
 * group names are left to the chat code, so rows are converted to its type and back for them. The
 * collect functions keep the order they are given; a list that needs sorting must be sorted
 * before.
 */
#include "tui/events/picker_rows.h"

#include "chat/conversations.h"
#include "chat/json_read.h"
#include "chat/models.h"
#include "remote/texts/display.h"
#include "tui/view/fmt.h"

namespace tui {

using remote::clean_display_text;
using remote::json::Value;

// The fields are filled by position: key becomes id and group_label becomes label. chat_row is the
// exact reverse, so the two must change together.
ProjectRow screen_row(const orvo::chat::ProjectRow& row) {
  return {row.key, row.name, row.group_label, row.reachable, row.is_default};
}

std::vector<ProjectRow> screen_rows(const std::vector<orvo::chat::ProjectRow>& rows) {
  std::vector<ProjectRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(screen_row(r));
  return out;
}

orvo::chat::ProjectRow chat_row(const ProjectRow& row) {
  return {row.id, row.name, row.label, row.reachable, row.is_default};
}

// Goes through a copy in the chat's type, so the screen has no ordering rule of its own.
// References to the old rows do not survive the call.
void sort_project_rows(std::vector<ProjectRow>& rows) {
  std::vector<orvo::chat::ProjectRow> chat;
  chat.reserve(rows.size());
  for (const auto& r : rows) chat.push_back(chat_row(r));
  orvo::chat::sort_rows(chat);
  rows = screen_rows(chat);
}

// Without an open project no row is marked, as the id is compared only when current has a value.
PickerRow project_row(const ProjectRow& row, const std::optional<std::string>& current) {
  const orvo::chat::ProjectRow c = chat_row(row);
  return {clean_display_text(row.name), clean_display_text(orvo::chat::project_group_label(c)),
          clean_display_text(orvo::chat::project_group_heading(c)), row.id,
          current && row.id == *current};
}

PickerRow registered_project_row(const ProjectRow& row, std::string_view note) {
  return {clean_display_text(row.name),
          clean_display_text(orvo::chat::project_group_label(chat_row(row))),
          clean_display_text(note), row.id, false};
}

PickerRow model_row(const Value& value, const std::vector<Value>& models,
                    const std::optional<std::string>& current) {
  const std::string id = orvo::chat::json_str_field(value, "id");
  const Value* available = value.find("available");
  // Only an explicit false counts as unavailable; a missing field or one that is not a boolean
  // leaves the model usable.
  const bool unavailable = available && available->is_bool() && !available->as_bool();
  return {clean_display_text(orvo::chat::model_display_name(models, id)),
          unavailable ? "지금 쓸 수 없음" : "", "", id, current && id == *current};
}

// An empty state gives an empty label, while a state that is not listed gives "기타", so a new one
// still shows something.
std::string conversation_state_label(std::string_view s) {
  if (s == "done") return "완료";
  if (s == "failed") return "실패";
  if (s == "queued") return "대기";
  if (s == "running") return "진행 중";
  if (s == "cancelled") return "중지됨";
  return s.empty() ? "" : "기타";
}

PickerRow conversation_row(const Value& value, std::optional<uint64_t> current) {
  // A missing or unreadable id becomes 0.
  const int64_t id = orvo::chat::json_i64(value.find("id")).value_or(0);
  const std::string detail = view::fmt(
      "{} · {}", conversation_state_label(orvo::chat::json_str_field(value, "last_state")),
      orvo::chat::format_local_time(orvo::chat::json_str_field(value, "updated_at")));
  return {clean_display_text(orvo::chat::json_str_field(value, "title")),
          clean_display_text(detail), "", std::to_string(id),
          current && id >= 0 && *current == static_cast<uint64_t>(id)};
}

std::vector<PickerRow> collect_project_rows_a(const std::vector<ProjectRow>& rows,
                                              const std::optional<std::string>& current) {
  std::vector<PickerRow> out;
  for (const auto& r : rows) out.push_back(project_row(r, current));
  return out;
}

std::vector<PickerRow> collect_model_rows(const std::vector<Value>& models,
                                          const std::optional<std::string>& current) {
  std::vector<PickerRow> out;
  for (const auto& m : models) out.push_back(model_row(m, models, current));
  return out;
}

std::vector<PickerRow> collect_conversation_rows(const std::vector<Value>& rows,
                                                 std::optional<uint64_t> current) {
  std::vector<PickerRow> out;
  for (const auto& r : rows) out.push_back(conversation_row(r, current));
  return out;
}

void drop_registered_duplicates(std::vector<ProjectRow>& others,
                                const std::vector<ProjectRow>& registered) {
  // Compares ids, not names, so two projects that share a name both stay. The remaining rows keep
  // their order, and with it their grouping.
  std::erase_if(others, [&](const ProjectRow& o) {
    for (const auto& r : registered) {
      if (r.id == o.id) return true;
    }
    return false;
  });
}

// Takes others by value because duplicates are erased from it. With registered {A} and others {A,
// B, C} the rows are A, B, C, and A appears once, under the repository note.
std::vector<PickerRow> collect_registered_projects(const std::vector<ProjectRow>& registered,
                                                   std::vector<ProjectRow> others) {
  drop_registered_duplicates(others, registered);
  std::vector<PickerRow> out;
  for (const auto& r : registered)
    out.push_back(registered_project_row(r, "이 저장소가 등록된 프로젝트"));
  for (const auto& o : others)
    out.push_back(registered_project_row(o, orvo::chat::project_group_heading(chat_row(o))));
  return out;
}

}  // namespace tui
