/*
 * Reads the server's project list into rows, sorts and filters them, prints them as a numbered
 * list and parses the project a user types. A row's key is the project number when the list came
 * with member scope and the name otherwise, so rows from the two kinds of list cannot be compared
 * by key. Group labels are fixed Korean words or a prefix with the group's name, and the sorting
 * and heading functions depend on exactly those texts.
 */
#include "chat/projects.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"
#include "chat/json_read.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace json = remote::json;

// A personal project keeps its label even if "group_kind" says "all". An unknown kind leaves the
// label empty, which sorts last and is headed 기타.
ProjectRow project_row_from_json(const json::Value& value, bool member_scope) {
  ProjectRow row;
  row.name = json_str_field(value, "name");
  const std::string kind = json_str_field(value, "kind");
  if (kind == "personal") {
    row.group_label = "개인";
  } else if (json_str_field(value, "group_kind") == "all") {
    row.group_label = "전체";
  } else if (kind == "group") {
    row.group_label = "그룹 " + json_str_field(value, "group");
  }
  const std::optional<int64_t> id = member_scope ? json_i64(value.find("id")) : std::nullopt;
  row.key = id ? std::to_string(*id) : row.name;
  // The server's own answer comes first. Without one, rows outside member scope count as
  // reachable, and within it only personal projects do.
  row.reachable =
      json_bool_field(value, "reachable").value_or(!member_scope || row.group_label == "개인");
  row.is_default = json_bool_field(value, "is_default").value_or(false);
  return row;
}

std::vector<ProjectRow> collect_project_rows(const json::Array& values, bool member_scope) {
  std::vector<ProjectRow> rows;
  rows.reserve(values.size());
  for (const json::Value& v : values) rows.push_back(project_row_from_json(v, member_scope));
  return rows;
}

// Any failure of the member-scope request, including a body that is not an array, leads to the
// plain list; only errors of that second request reach the caller.
Result<std::vector<ProjectRow>> list_projects(const client::Client& c) {
  if (client::Sent sent = client::get(c, "/api/projects?scope=member")) {
    if (Result<json::Value> body = client::check_status(std::move(*sent));
        body && body->is_array()) {
      return collect_project_rows(body->as_array(), true);
    }
  }
  client::Sent sent = client::get(c, "/api/projects");
  if (!sent) return fail(client::connect_error(c, sent.error()));
  const json::Value body = ORVO_TRY(client::check_status(std::move(*sent)));
  if (!body.is_array()) return std::vector<ProjectRow>();
  return collect_project_rows(body.as_array(), false);
}

namespace {
int label_class(const std::string& label) {
  if (label == "개인") return 0;
  if (label == "전체") return 1;
  return label.empty() ? 3 : 2;
}
}  // namespace

// The default project leads only within its class, and names are not compared: rows that tie keep
// the server's order through the stable sort.
bool project_row_before(const ProjectRow& a, const ProjectRow& b) {
  const int ca = label_class(a.group_label), cb = label_class(b.group_label);
  if (ca != cb) return ca < cb;
  if (a.is_default != b.is_default) return a.is_default;
  return a.group_label < b.group_label;
}

void sort_rows(std::vector<ProjectRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), project_row_before);
}

void drop_default_projects(std::vector<ProjectRow>& rows) {
  std::erase_if(rows, [](const ProjectRow& r) { return r.is_default; });
}

// Both lists must come from the same scope, since the keys are compared as text.
void drop_listed_projects(std::vector<ProjectRow>& rows, const std::vector<ProjectRow>& other) {
  std::erase_if(rows, [&](const ProjectRow& r) {
    return std::ranges::any_of(other, [&](const ProjectRow& o) { return o.key == r.key; });
  });
}

std::string project_group_label(const ProjectRow& row) {
  if (row.is_default) return "기본";
  if (row.group_label == "개인") return "";
  constexpr std::string_view kGroup = "그룹 ";
  if (row.group_label.starts_with(kGroup)) return row.group_label.substr(kGroup.size());
  return row.group_label;
}

std::string project_group_heading(const ProjectRow& row) {
  if (row.group_label.empty()) return "기타";
  if (row.group_label == "개인") return "내 프로젝트";
  return row.group_label;
}

// A heading is printed whenever it differs from the row before, so unsorted rows would repeat
// headings. A second list can go on counting through first: after two rows it starts at 3.
std::vector<std::string> format_project_row(const std::vector<ProjectRow>& rows, size_t first) {
  std::vector<std::string> lines;
  std::optional<std::string> heading;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string h = project_group_heading(rows[i]);
    // Headings are compared as received; only the printed text is cleaned.
    if (h != heading) lines.push_back("  [" + remote::clean_display_text(h) + "]");
    heading = std::move(h);
    const std::string label = project_group_label(rows[i]);
    lines.push_back("  " + std::to_string(first + i) + ") " +
                    remote::clean_display_text(rows[i].name) +
                    (label.empty() ? "" : " (" + remote::clean_display_text(label) + ")"));
  }
  return lines;
}

Error project_number_error(std::string_view text) {
  return Error("프로젝트 번호는 1 이상의 숫자로 적습니다: " + std::string(text));
}

namespace {
bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

Result<ProjectArg> parse_project_arg(std::string_view text) {
  const std::string_view t = utf8::trim(text);
  if (t.empty()) return fail("프로젝트 이름이나 번호를 적습니다");
  // "+3" is refused as a badly written number, while a lone "+" or "3a" has no full run of digits
  // and passes as a name.
  if ((t.front() == '+' || t.front() == '-') && all_digits(t.substr(1))) {
    return fail(project_number_error(t));
  }
  if (!all_digits(t)) return ProjectArg(std::string(t));
  // Refuses 0 and also forms such as "007", so each number has one spelling.
  if (t.front() == '0') return fail(project_number_error(t));
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // More digits than 64 bits can hold end here with an error of their own rather than being taken
  // as a name.
  if (ec != std::errc() || end != t.data() + t.size() || value < 1) {
    return fail("프로젝트 번호가 너무 큽니다: " + std::string(t));
  }
  return ProjectArg(ProjectNumber{value});
}

std::string project_arg_text(const ProjectArg& arg) {
  if (const auto* n = std::get_if<ProjectNumber>(&arg)) return std::to_string(n->value);
  return std::get<std::string>(arg);
}

// False for text that does not parse as well, such as "0", so false does not mean that the text is
// a usable name.
bool project_arg_is_number(std::string_view text) {
  const Result<ProjectArg> arg = parse_project_arg(text);
  return arg && std::holds_alternative<ProjectNumber>(*arg);
}

}  // namespace orvo::chat
