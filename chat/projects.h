// The server's project list as the chat keeps it, its order and display
// texts, and a project text as the user types it.
//
//   std::vector<ProjectRow> rows = ORVO_TRY(chat::list_projects(client));
//   chat::sort_rows(rows);
//   for (const std::string& line : chat::format_project_row(rows, 1)) ...
//   ProjectArg arg = ORVO_TRY(chat::parse_project_arg(" 12 "));   // Number 12
//
// list_projects asks "/api/projects?scope=member" and falls back to
// "/api/projects" when that request fails in any way or answers no array;
// only the fallback's failures are reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"

namespace orvo::chat {

struct ProjectRow {
  std::string key;  // what the chat sends back: the id as decimal text, or the name
  std::string name;
  std::string group_label;  // "개인", "전체", "그룹 {group}" or empty
  bool reachable = false;   // may be opened by its name
  bool is_default = false;
  friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
};

// member_scope: the row comes from the member list (an integer id is the
// key, and only personal projects are reachable unless the server says).
ProjectRow project_row_from_json(const remote::json::Value& value, bool member_scope);
std::vector<ProjectRow> collect_project_rows(const remote::json::Array& values, bool member_scope);

Result<std::vector<ProjectRow>> list_projects(const client::Client& c);

// Personal, then all, then other groups, then no group; default first within
// a class; then the labels byte by byte.
bool project_row_before(const ProjectRow& a, const ProjectRow& b);
// Stable: rows equal in that order keep the server's order.
void sort_rows(std::vector<ProjectRow>& rows);
void drop_default_projects(std::vector<ProjectRow>& rows);
// Removes the rows whose key is the key of a row of `other`.
void drop_listed_projects(std::vector<ProjectRow>& rows, const std::vector<ProjectRow>& other);

// The short label after a name: "기본", nothing for a personal project, the
// group's name, or the label itself.
std::string project_group_label(const ProjectRow& row);
// "기타", "내 프로젝트" or the label.
std::string project_group_heading(const ProjectRow& row);
// The numbered lines of sorted rows, a "  [heading]" line where the group
// changes, numbers counting from `first`.
std::vector<std::string> format_project_row(const std::vector<ProjectRow>& rows, size_t first);

struct ProjectNumber {
  int64_t value = 0;
  friend bool operator==(const ProjectNumber&, const ProjectNumber&) = default;
};
using ProjectArg = std::variant<ProjectNumber, std::string>;

// The trimmed text as a project number (digits, no sign, no leading zero,
// at least 1) or a name (anything with a non-digit).
Result<ProjectArg> parse_project_arg(std::string_view text);
Error project_number_error(std::string_view text);
// The name, or the number's decimal text.
std::string project_arg_text(const ProjectArg& arg);
bool project_arg_is_number(std::string_view text);

}  // namespace orvo::chat
