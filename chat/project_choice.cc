/*
 * Decides which project a folder's conversation uses and opens its namespace. choose_project takes
 * the --project option, else the remembered choice, which a repository match may replace, else the
 * project list, where the user may be asked. The result goes to the server, and after a successful
 * open it is written to the memo, from which the next start reads it. The remaining functions
 * compare project names and word the notes about them.
 */
#include "chat/project_choice.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <istream>
#include <ostream>

#include "base/utf8.h"
#include "chat/line_hints.h"
#include "chat/repo_match.h"
#include "folders/folder_platform.h"
#include "folders/svn/probe.h"
#include "os/decode.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"
#include "runner/connect/attach.h"
#include "runner/connect/hello.h"

namespace orvo::chat {

FolderFacts probe_folder_facts(const std::string& folder) {
  return FolderFacts{hello::git_info(folder), svn::probe_working_copy(folder, folder_platform())};
}

// Stores the choice both as the latest overall and, with a folder key, as the folder's own. The
// memo is changed in memory only.
void remember_folder_choice_at(Memo& memo, const std::optional<std::string>& folder_key,
                               const std::string& project, uint64_t now_ms) {
  memo.project = project;
  if (!folder_key) return;
  memo.folders[*folder_key] = project;
  memo.folders_at[*folder_key] = now_ms;
  // A loop rather than a single removal, so a memo that is several entries over the limit is cut
  // down fully.
  while (memo.folders.size() > kRememberedFolders) {
    // The oldest choice; a folder without a time counts as 0, ties go to the
    // first in key order.
    auto oldest = memo.folders.begin();
    uint64_t oldest_at = UINT64_MAX;
    for (auto it = memo.folders.begin(); it != memo.folders.end(); ++it) {
      const auto at = memo.folders_at.find(it->first);
      const uint64_t t = at == memo.folders_at.end() ? 0 : at->second;
      if (t < oldest_at) {
        oldest = it;
        oldest_at = t;
      }
    }
    // The time has to go first, because oldest->first lives in the entry that the next statement
    // destroys.
    memo.folders_at.erase(oldest->first);
    memo.folders.erase(oldest);
  }
}

void remember_folder_choice(Memo& memo, const std::optional<std::string>& folder_key,
                            const std::string& project) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before the epoch gives a negative count, which is stored as 0 instead of wrapping
  // to a huge time that would look newest.
  remember_folder_choice_at(memo, folder_key, project, ms > 0 ? static_cast<uint64_t>(ms) : 0);
}

// A known folder without a choice of its own gives no value, even when memo.project holds one, so
// another folder's project is not taken over silently.
std::optional<std::string> folder_remembered_value(const ChatOptions& options, const Memo& memo,
                                                   const std::optional<std::string>& folder_key) {
  if (options.project) return options.project;
  if (!folder_key) return memo.project;
  const auto it = memo.folders.find(*folder_key);
  if (it == memo.folders.end()) return std::nullopt;
  return it->second;
}

std::string name_clash_text(const ProjectRow& row) {
  const std::string group = remote::clean_display_text(row.group_label);
  const std::string key = remote::clean_display_text(row.key);
  return "이름이 같은 프로젝트가 있습니다(" + group + ", 번호 " + key +
         "). 이름으로는 열리지 않아 그 프로젝트는 --project " + key + " 로 엽니다.";
}

// Looks for a project that has the same name as the opened one but cannot be reached by it. The
// note is optional: a failed listing gives none and does not disturb the opening.
std::optional<std::string> project_name_clash_note(const client::Client& c,
                                                   const NamespaceInfo& info) {
  const Result<std::vector<ProjectRow>> rows = list_projects(c);
  if (!rows) return std::nullopt;
  const std::string name = remote::full_lower(info.project);
  for (const ProjectRow& row : *rows) {
    if (row.key != info.project_key && !row.reachable && remote::full_lower(row.name) == name) {
      return name_clash_text(row);
    }
  }
  return std::nullopt;
}

// Makes names comparable: outer white space goes, inner runs become one space and letters are
// lowered, so "  My   App " becomes "my app".
std::string normalize_project_name(std::string_view text) {
  std::string joined;
  bool gap = false;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (utf8::is_white_space(utf8::next(text, i))) {
      gap = true;
      continue;
    }
    // The space is written when the next visible character arrives, which is why leading and
    // trailing gaps leave nothing behind.
    if (gap && !joined.empty()) joined += ' ';
    gap = false;
    joined.append(text.substr(start, i - start));
  }
  return remote::full_lower(joined);
}

bool same_project_name(const ProjectRow& row, std::string_view name) {
  return normalize_project_name(row.name) == normalize_project_name(name);
}

// Says what opening this name would lead to, without asking the server. A reachable personal
// project wins over any other reachable one, and with neither the name counts as new. The first
// match in row order is kept for each kind.
ProjectDescription describe_project_choice(const std::vector<ProjectRow>& rows,
                                           std::string_view name) {
  ProjectDescription d;
  const ProjectRow* own = nullptr;
  const ProjectRow* reachable = nullptr;
  const ProjectRow* hidden = nullptr;
  for (const ProjectRow& row : rows) {
    if (!same_project_name(row, name)) continue;
    if (row.reachable && row.group_label == "개인" && !own) own = &row;
    if (row.reachable && !reachable) reachable = &row;
    if (!row.reachable && !hidden) hidden = &row;
  }
  const auto clean = [](std::string_view text) { return remote::clean_display_text(text); };
  if (own) {
    d.text = "내 개인 프로젝트 " + clean(own->name) + "(번호 " + clean(own->key) + ")";
  } else if (reachable) {
    d.text = "전체 그룹의 기존 프로젝트 " + clean(reachable->name) + "(번호 " +
             clean(reachable->key) + ")";
  } else {
    d.text = "새로 만들 개인 프로젝트 '" + clean(name) + "'";
  }
  // Added whichever text was chosen, since an unreachable namesake can exist beside a reachable or
  // a new project.
  if (hidden) d.note = name_clash_text(*hidden);
  return d;
}

namespace {

bool ascii_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Digits with one optional leading '+', within 64 bits.
std::optional<uint64_t> read_unsigned(std::string_view s) {
  // std::from_chars does not accept a plus sign, so it is removed here; a second one fails the
  // digit test.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!ascii_digits(s)) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

struct Decision {
  std::optional<std::string> project;
  // True while the project comes from the memo, which is what permits the fallback after a 404.
  bool remembered = false;
  // Filled when the repository is registered in several projects and the user can be asked.
  std::vector<ProjectRow> candidates;
};

// Steps 3 and 4 of the order: the repository, then the list.
void apply_repo_match(const client::Client& c, const ChatOptions& options, bool interactive,
                      const std::optional<std::string>& folder_key, Decision& d, const ChatIo& io) {
  FolderFacts facts;
  if (folder_key) {
    // Without a usable folder the facts stay empty and the match still runs.
    if (Result<std::string> folder = connect::check_work_folder(options.folder.value_or("."))) {
      facts = probe_folder_facts(*folder);
    }
  }
  RepoMatch match = match_folder_repo(c, facts.git, facts.svn, d.project);
  if (auto* one = std::get_if<RepoMatchOne>(&match)) {
    *io.err << line_mode_hints(one->note) << '\n';
    io.err->flush();
    d.project = one->key;
    // The match replaces the memory, so a 404 for this project is an error and does not lead to
    // the default.
    d.remembered = false;
  } else if (auto* several = std::get_if<RepoMatchSeveral>(&match); several && interactive) {
    // Clearing the project makes choose_project ask, even if one was remembered. Without a user to
    // ask, this branch is skipped and the remembered project stays.
    d.project.reset();
    d.candidates = std::move(several->rows);
    d.remembered = false;
  }
}

Result<std::string> ask_number(const std::vector<ProjectRow>& candidates,
                               const std::vector<ProjectRow>& rows, const ChatIo& io) {
  std::ostream& out = *io.out;
  if (!candidates.empty()) out << "이 폴더의 저장소가 여러 프로젝트에 등록되어 있습니다.\n";
  out << "이 폴더에서 사용할 프로젝트의 번호를 선택하십시오. 새 이름을 입력하면 프로젝트를 "
         "생성합니다:\n";
  if (!candidates.empty()) {
    out << "  [이 저장소가 등록된 프로젝트]\n";
    for (size_t i = 0; i < candidates.size(); ++i) {
      const std::string label = project_group_label(candidates[i]);
      out << "  " << i + 1 << ") " << remote::clean_display_text(candidates[i].name)
          << (label.empty() ? "" : " (" + remote::clean_display_text(label) + ")") << '\n';
    }
  }
  for (const std::string& line : format_project_row(rows, candidates.size() + 1)) {
    out << line << '\n';
  }
  out << "프로젝트: ";
  out.flush();

  std::string bytes;
  std::getline(*io.in, bytes);
  if (io.in->bad()) return fail("표준 입력을 읽지 못했습니다");
  const std::string line = os::decode_output(bytes, true);
  const std::string_view answer = utf8::trim(line);

  const size_t n = candidates.size() + rows.size();
  const auto entry = [&](uint64_t i) -> const ProjectRow& {
    // The numbers run through the candidates and on into the rows. With 2 candidates, answer 4 is
    // rows[4 - 1 - 2], the second row.
    return i <= candidates.size() ? candidates[i - 1] : rows[i - 1 - candidates.size()];
  };
  if (ascii_digits(answer)) {
    const std::optional<uint64_t> v = read_unsigned(answer);
    // Bare digits are meant as a position, so one outside the list is an error and not the name of
    // a new project.
    if (!v || *v == 0 || *v > n) {
      return fail("목록에 있는 번호를 고릅니다(1~" + std::to_string(n) + ")");
    }
    return entry(*v).key;
  }
  // Reached by "+3", which picks entry 3 if there is one; beyond the list the text counts as a
  // name.
  if (const std::optional<uint64_t> v = read_unsigned(answer); v && *v >= 1 && *v <= n) {
    return entry(*v).key;
  }
  if (answer.empty()) return fail("프로젝트를 선택하지 않았습니다");
  return std::string(answer);
}

Result<std::string> choose_from_list(const client::Client& c, const Memo& memo, bool interactive,
                                     const std::vector<ProjectRow>& candidates, const ChatIo& io) {
  std::vector<ProjectRow> rows = ORVO_TRY(list_projects(c));
  sort_rows(rows);
  // Candidates are printed in a block of their own, so they must not appear again among the rows.
  drop_listed_projects(rows, candidates);
  // With candidates present, neither the default nor a single remaining row may be taken silently,
  // as the user has to choose among the matches.
  if (candidates.empty()) {
    const auto def = std::ranges::find_if(rows, &ProjectRow::is_default);
    if (def != rows.end()) return def->key;
    if (rows.size() == 1) return rows.front().key;
  }
  if (!interactive) {
    // The last project chosen anywhere serves as the final resort when there is nobody to ask.
    if (memo.project) return *memo.project;
    return fail("--project 로 프로젝트를 지정하십시오");
  }
  return ask_number(candidates, rows, io);
}

}  // namespace

Result<ProjectChoice> choose_project(const client::Client& c, const ChatOptions& options,
                                     Memo& memo, bool interactive,
                                     const std::optional<std::string>& folder_key,
                                     const ChatIo& io) {
  const std::string namespace_name = !options.namespace_name.empty() ? options.namespace_name
                                     : memo.namespace_name           ? *memo.namespace_name
                                                                     : "default";
  Decision d;
  if (options.project) {
    d.project = options.project;
  } else {
    d.project = folder_remembered_value(options, memo, folder_key);
    d.remembered = d.project.has_value();
    apply_repo_match(c, options, interactive, folder_key, d, io);
  }
  // No project at this point means that remembered is false too, so a choice from the list gets no
  // fallback.
  if (!d.project) d.project = ORVO_TRY(choose_from_list(c, memo, interactive, d.candidates, io));

  const std::string project = project_arg_text(ORVO_TRY(parse_project_arg(*d.project)));
  const NamespaceOpen open =
      ORVO_TRY(open_namespace_or_pick(c, project, namespace_name, d.remembered));
  if (open.fell_back) {
    *io.err << "기억한 프로젝트를 열 수 없어 기본 프로젝트로 엽니다.\n";
  } else if (const Result<ProjectArg> arg = parse_project_arg(project);
             arg && std::holds_alternative<std::string>(*arg)) {
    // Checked for names alone, because a number already identifies one project.
    if (const std::optional<std::string> note = project_name_clash_note(c, open.info)) {
      *io.err << *note << '\n';
    }
  }
  io.err->flush();
  // Comes after the open, so a failed attempt leaves the memo as it was. Storing the key from the
  // reply means that a project created by name is reopened by its number.
  remember_folder_choice(memo, folder_key, open.info.project_key);
  memo.namespace_name = namespace_name;
  return ProjectChoice{open.info.project, namespace_name, open.info.namespace_id};
}

}  // namespace orvo::chat
