// The server's project list as `orvo upload` reads and shows it, and the
// project text the user gives it.
//
//   std::vector<ProjectRow> rows = ORVO_TRY(list_projects(client));
//   sort_rows(rows);
//   for (const std::string& line : format_project_rows(rows, 2)) ...
//   ProjectArg arg = ORVO_TRY(parse_project_arg("12"));         // number 12
//   ProjectDescription d = describe_project_choice(rows, "web");  // label, note
//
// list_projects asks "/api/projects?scope=member" and falls back to
// "/api/projects" when that fails in any way or answers no array; only the
// fallback's failures are reported. A member-list row is keyed by its integer
// id; other rows by their name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"

namespace orvo::upload {

struct ProjectRow {
  std::string key;  // the id as decimal text, or the name
  std::string name;
  std::string group_label;  // "개인", "전체", "그룹 {group}" or empty
  bool reachable = false;   // may be opened by its name
  bool is_default = false;
};

Result<std::vector<ProjectRow>> list_projects(const client::Client& c);
ProjectRow project_row_from_json(const remote::json::Value& value, bool member_scope);

// Personal, then "전체", then other groups, then none; default rows first
// within a class; then the labels byte by byte; ties keep the server's order.
void sort_rows(std::vector<ProjectRow>& rows);
// The numbered lines of sorted rows, a "  [heading]" line where the group
// changes, numbers counting from `first`.
std::vector<std::string> format_project_rows(const std::vector<ProjectRow>& rows, size_t first);

struct ProjectNumber {
  int64_t value = 0;
};
using ProjectArg = std::variant<ProjectNumber, std::string>;
// The trimmed text as a project number (digits, no sign, no leading zero, at
// least 1) or a name (anything with a character that is no digit).
Result<ProjectArg> parse_project_arg(std::string_view text);

struct ProjectDescription {
  std::string text;
  std::optional<std::string> note;
};
// Where a project name leads: the user's own project, an existing project of
// the whole group, or a new personal project; the note names a same-name
// project that cannot be opened by its name.
ProjectDescription describe_project_choice(const std::vector<ProjectRow>& rows,
                                           std::string_view name);

// The body of POST "/api/namespaces": "project_id" for a project number,
// else "project", and "namespace".
remote::json::Value namespace_request_body(std::string_view project, std::string_view name);

}  // namespace orvo::upload
