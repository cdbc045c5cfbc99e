#include "chat/repo_match.h"

#include <algorithm>

#include "base/query_text.h"
#include "chat/json_read.h"
#include "remote/texts/display.h"

namespace orvo::chat {
namespace json = remote::json;

namespace {

ProjectRow match_row(const json::Value& m, std::string key) {
  ProjectRow row;
  row.key = std::move(key);
  row.name = json_str_field(m, "project");
  const json::Value* group = m.find("group");
  const bool personal = json_str_field(m, "kind") == "personal";
  row.group_label =
      personal || !group || !group->is_string() ? "개인" : "그룹 " + group->as_string();
  row.reachable = personal;
  row.is_default = json_bool_field(m, "is_default").value_or(false);
  return row;
}

std::vector<ProjectRow> git_matches(const client::Client& c, const remote::wire::GitInfo& git) {
  std::string query;
  const auto add = [&](std::string_view name, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    if (!query.empty()) query += '&';
    query += std::string(name) + "=" + util::percent_encode(*value);
  };
  add("origin", git.origin);
  add("root", git.root);
  if (query.empty()) return {};
  return get_repo_matches(c, "/api/repos/match?" + query).value_or(std::vector<ProjectRow>());
}

std::vector<ProjectRow> svn_matches(const client::Client& c, const remote::SvnInfo& svn) {
  const std::string base = "/api/repos/match?kind=svn&origin=" + util::percent_encode(svn.url);
  std::string full = base;
  if (svn.root) full += "&repo=" + util::percent_encode(*svn.root);
  if (svn.uuid) full += "&uuid=" + util::percent_encode(*svn.uuid);
  if (auto rows = get_repo_matches(c, full)) return std::move(*rows);
  return get_repo_matches(c, base).value_or(std::vector<ProjectRow>());
}

// A remembered project gives way only when it is the server's default project
// and the repository does not list it.
bool remembered_gives_way(const client::Client& c, const std::string& remembered,
                          const std::vector<ProjectRow>& matches) {
  const Result<std::vector<ProjectRow>> rows = list_projects(c);
  if (!rows) return false;
  const auto def = std::ranges::find_if(*rows, &ProjectRow::is_default);
  return def != rows->end() && def->key == remembered &&
         std::ranges::none_of(matches, [&](const ProjectRow& r) { return r.key == remembered; });
}

}  // namespace

std::optional<std::vector<ProjectRow>> get_repo_matches(const client::Client& c,
                                                        std::string_view path) {
  client::Sent sent = client::get(c, path);
  if (!sent) return std::nullopt;
  const Result<json::Value> answer = client::check_status(std::move(*sent));
  if (!answer) return std::nullopt;
  std::vector<ProjectRow> rows;
  for (const json::Value& m : json_array_field(*answer, "matches")) {
    const std::optional<int64_t> id = json_i64(m.find("project_id"));
    if (!id) continue;
    std::string key = std::to_string(*id);
    if (std::ranges::any_of(rows, [&](const ProjectRow& r) { return r.key == key; })) continue;
    rows.push_back(match_row(m, std::move(key)));
  }
  if (const std::optional<int64_t> pick = json_i64(answer->find("pick"))) {
    const std::string key = std::to_string(*pick);
    const auto it = std::ranges::find(rows, key, &ProjectRow::key);
    if (it != rows.end()) return std::vector<ProjectRow>{*it};
  }
  return rows;
}

RepoMatch match_folder_repo(const client::Client& c,
                            const std::optional<remote::wire::GitInfo>& git,
                            const std::optional<remote::SvnInfo>& svn,
                            const std::optional<std::string>& remembered) {
  std::vector<ProjectRow> rows;
  if (git) rows = git_matches(c, *git);
  if (svn && rows.empty()) rows = svn_matches(c, *svn);
  if (rows.empty()) return RepoMatchNone{};
  if (remembered && !remembered_gives_way(c, *remembered, rows)) return RepoMatchNone{};
  drop_default_projects(rows);
  if (rows.empty()) return RepoMatchNone{};
  if (rows.size() > 1) return RepoMatchSeveral{std::move(rows)};
  const ProjectRow& row = rows.front();
  constexpr std::string_view kGroup = "그룹 ";
  std::string group;
  if (row.group_label.starts_with(kGroup)) {
    group = "(" + remote::clean_display_text(row.group_label.substr(kGroup.size())) + ")";
  }
  return RepoMatchOne{row.key, "이 폴더의 저장소가 등록된 " + remote::clean_display_text(row.name) +
                                   group +
                                   " 프로젝트로 엽니다. 다른 프로젝트는 /project 로 선택합니다."};
}

}  // namespace orvo::chat
