/*
 * Reads the server's project list into rows, orders and numbers them for a menu, and turns the
 * project text a user gives into a number or a name. Rows are built in project_row_from_json, and
 * the group label set there drives ranking, headings and tags alike. Sort rows before formatting
 * them, since a heading appears only where neighbouring rows differ. Number parsing is shared too:
 * namespace_request_body relies on parse_project_arg to pick the member it sends.
 */
#include "app/upload_projects.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"
#include "folders/upload/transfer.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"

namespace orvo::upload {
namespace {

namespace json = remote::json;

// A missing member, one of another type and a value that is no object all read as empty text, so
// one odd row does not fail the whole list.
std::string text_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.is_object() ? v.find(name) : nullptr;
  return m && m->is_string() ? m->as_string() : std::string();
}

// Nothing, rather than false, for an absent member, so that the caller can choose its own default.
std::optional<bool> bool_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.is_object() ? v.find(name) : nullptr;
  if (!m || !m->is_bool()) return std::nullopt;
  return m->as_bool();
}

std::vector<ProjectRow> rows_of(const json::Array& values, bool member_scope) {
  std::vector<ProjectRow> rows;
  rows.reserve(values.size());
  for (const json::Value& v : values) rows.push_back(project_row_from_json(v, member_scope));
  return rows;
}

// An unlabelled row gets the last rank, although its empty label would come first byte by byte.
int label_class(const std::string& label) {
  if (label == "개인") return 0;
  if (label == "전체") return 1;
  return label.empty() ? 3 : 2;
}

// The tag after the name: "그룹 dev" shrinks to "dev", and a personal row gets none because its
// heading already says so. A default row shows "기본" in place of its group.
std::string group_label_shown(const ProjectRow& row) {
  if (row.is_default) return "기본";
  if (row.group_label == "개인") return "";
  constexpr std::string_view kGroup = "그룹 ";
  if (row.group_label.starts_with(kGroup)) return row.group_label.substr(kGroup.size());
  return row.group_label;
}

std::string group_heading(const ProjectRow& row) {
  if (row.group_label.empty()) return "기타";
  if (row.group_label == "개인") return "내 프로젝트";
  return row.group_label;
}

// False for empty text, which makes a lone "+" a name in parse_project_arg.
bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

Error number_error(std::string_view text) {
  return Error("프로젝트 번호는 1 이상의 숫자로 적습니다: " + std::string(text));
}

// The words joined by one blank, fully lower-cased.
std::string normalize_name(std::string_view text) {
  std::string joined;
  size_t i = 0;
  bool in_word = false;
  while (i < text.size()) {
    const size_t start = i;
    const char32_t c = utf8::next(text, i);
    if (utf8::is_white_space(c)) {
      in_word = false;
      continue;
    }
    // The blank is written only when a further word starts, so outer white space vanishes: "  My
    // App " becomes "my app" after lower-casing.
    if (!in_word && !joined.empty()) joined += ' ';
    in_word = true;
    joined.append(text.substr(start, i - start));
  }
  return remote::full_lower(joined);
}

}  // namespace

ProjectRow project_row_from_json(const json::Value& value, bool member_scope) {
  ProjectRow row;
  row.name = text_member(value, "name");
  const std::string kind = text_member(value, "kind");
  if (kind == "personal") {
    row.group_label = "개인";
  } else if (text_member(value, "group_kind") == "all") {
    row.group_label = "전체";
  } else if (kind == "group") {
    row.group_label = "그룹 " + text_member(value, "group");
  }
  // Without an id the name serves as the key, as it does for each row of the fallback list.
  const std::optional<int64_t> id = member_scope ? signed_member(value, "id") : std::nullopt;
  row.key = id ? std::to_string(*id) : row.name;
  // When the server does not say, fallback rows count as reachable, member rows only if they are
  // personal.
  row.reachable =
      bool_member(value, "reachable").value_or(!member_scope || row.group_label == "개인");
  row.is_default = bool_member(value, "is_default").value_or(false);
  return row;
}

Result<std::vector<ProjectRow>> list_projects(const client::Client& c) {
  if (client::Sent sent = client::get(c, "/api/projects?scope=member")) {
    if (Result<json::Value> body = client::check_status(std::move(*sent));
        body && body->is_array()) {
      return rows_of(body->as_array(), true);
    }
  }
  client::Sent sent = client::get(c, "/api/projects");
  if (!sent) return fail(client::connect_error(c, sent.error()));
  const json::Value body = ORVO_TRY(client::check_status(std::move(*sent)));
  // An answer that is no array counts as no projects, not as an error.
  if (!body.is_array()) return std::vector<ProjectRow>();
  return rows_of(body.as_array(), false);
}

void sort_rows(std::vector<ProjectRow>& rows) {
  std::ranges::stable_sort(rows, [](const ProjectRow& a, const ProjectRow& b) {
    const int ca = label_class(a.group_label), cb = label_class(b.group_label);
    if (ca != cb) return ca < cb;
    if (a.is_default != b.is_default) return a.is_default;
    return a.group_label < b.group_label;
  });
}

std::vector<std::string> format_project_rows(const std::vector<ProjectRow>& rows, size_t first) {
  std::vector<std::string> lines;
  // Unset before the first row, so that row gets a heading whatever its group.
  std::optional<std::string> heading;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string h = group_heading(rows[i]);
    if (h != heading) lines.push_back("  [" + remote::clean_display_text(h) + "]");
    heading = std::move(h);
    const std::string label = group_label_shown(rows[i]);
    lines.push_back("  " + std::to_string(first + i) + ") " +
                    remote::clean_display_text(rows[i].name) +
                    (label.empty() ? "" : " (" + remote::clean_display_text(label) + ")"));
  }
  return lines;
}

Result<ProjectArg> parse_project_arg(std::string_view text) {
  const std::string_view t = utf8::trim(text);
  if (t.empty()) return fail("프로젝트 이름이나 번호를 적습니다");
  // A signed number such as "-1" is refused here instead of passing as a name.
  if ((t.front() == '+' || t.front() == '-') && all_digits(t.substr(1)))
    return fail(number_error(t));
  if (!all_digits(t)) return ProjectArg(std::string(t));
  if (t.front() == '0') return fail(number_error(t));
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars reports a value past the int64_t range, such as twenty nines, through ec.
  if (ec != std::errc() || end != t.data() + t.size() || value < 1)
    return fail("프로젝트 번호가 너무 큽니다: " + std::string(t));
  return ProjectArg(ProjectNumber{value});
}

ProjectDescription describe_project_choice(const std::vector<ProjectRow>& rows,
                                           std::string_view name) {
  const std::string wanted = normalize_name(name);
  std::vector<const ProjectRow*> same;
  for (const ProjectRow& r : rows)
    if (normalize_name(r.name) == wanted) same.push_back(&r);
  ProjectDescription d;
  // A reachable personal project wins over other reachable ones of the same name, wherever it
  // stands in the rows.
  const auto own = std::ranges::find_if(
      same, [](const ProjectRow* r) { return r->reachable && r->group_label == "개인"; });
  const auto open = std::ranges::find_if(same, [](const ProjectRow* r) { return r->reachable; });
  if (own != same.end()) {
    d.text = "내 개인 프로젝트 " + (*own)->name + "(번호 " + (*own)->key + ")";
  } else if (open != same.end()) {
    d.text = "전체 그룹의 기존 프로젝트 " + (*open)->name + "(번호 " + (*open)->key + ")";
  } else {
    d.text = "새로 만들 개인 프로젝트 '" + std::string(name) + "'";
  }
  // Looked for even when a reachable project was found, since both can bear the name.
  const auto closed = std::ranges::find_if(same, [](const ProjectRow* r) { return !r->reachable; });
  if (closed != same.end()) {
    const ProjectRow& r = **closed;
    d.note = "이름이 같은 프로젝트가 있습니다(" + r.group_label + ", 번호 " + r.key +
             "). 이름으로는 열리지 않아 그 프로젝트는 --project " + r.key + " 로 엽니다.";
  }
  return d;
}

json::Value namespace_request_body(std::string_view project, std::string_view name) {
  json::Object body;
  const Result<ProjectArg> arg = parse_project_arg(project);
  // Text that parse_project_arg refuses, such as "007", is sent as a name.
  if (arg && std::holds_alternative<ProjectNumber>(*arg)) {
    body.put("project_id", std::get<ProjectNumber>(*arg).value);
  } else {
    body.put("project", std::string(utf8::trim(project)));
  }
  body.put("namespace", std::string(name));
  return body;
}

}  // namespace orvo::upload
