// The rows of the conversation, project and model pickers, each text
// cleaned for the screen.
//   project_row: name; detail the short group label ("기본" for the default
//     project); note the group heading; key the project id; marked when it
//     is the open project.
//   registered_project_row: the same with the note given, never marked.
//   model_row: the model's display name; "지금 쓸 수 없음" when "available"
//     is false; marked when it is the chosen model.
//   conversation_row: title; "{state} · {local time}"; key the id.
//   collect_registered_projects: the projects registered for the folder's
//     repository ("이 저장소가 등록된 프로젝트"), then every other project
//     under its group heading.
// screen_row and chat_row convert between the screen's project rows and the
// chat's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "chat/projects.h"
#include "tui/state/picker.h"
#include "tui/state/project_row.h"

namespace tui {

ProjectRow screen_row(const orvo::chat::ProjectRow& row);
std::vector<ProjectRow> screen_rows(const std::vector<orvo::chat::ProjectRow>& rows);
orvo::chat::ProjectRow chat_row(const ProjectRow& row);
void sort_project_rows(std::vector<ProjectRow>& rows);

PickerRow project_row(const ProjectRow& row, const std::optional<std::string>& current);
PickerRow registered_project_row(const ProjectRow& row, std::string_view note);
PickerRow model_row(const remote::json::Value& value,
                    const std::vector<remote::json::Value>& models,
                    const std::optional<std::string>& current);
PickerRow conversation_row(const remote::json::Value& value, std::optional<uint64_t> current);
std::string conversation_state_label(std::string_view last_state);

std::vector<PickerRow> collect_project_rows_a(const std::vector<ProjectRow>& rows,
                                              const std::optional<std::string>& current);
std::vector<PickerRow> collect_model_rows(const std::vector<remote::json::Value>& models,
                                          const std::optional<std::string>& current);
std::vector<PickerRow> collect_conversation_rows(const std::vector<remote::json::Value>& rows,
                                                 std::optional<uint64_t> current);
void drop_registered_duplicates(std::vector<ProjectRow>& others,
                                const std::vector<ProjectRow>& registered);
std::vector<PickerRow> collect_registered_projects(const std::vector<ProjectRow>& registered,
                                                   std::vector<ProjectRow> others);

}  // namespace tui
