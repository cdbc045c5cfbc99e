// Which project and namespace the work folder belongs to, settled before the
// first message, in this order: --project; the project remembered for the
// folder; the project the server registered for the folder's repository; a
// numbered choice on the terminal (a new name creates a project); the default
// project. The choice is remembered in the memo for the folder (at most 200
// folders, the oldest choice dropped first); the caller saves the memo.
//
//   ProjectChoice pc = ORVO_TRY(chat::choose_project(c, options, memo, interactive, key, io));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "chat/memo.h"
#include "chat/namespaces.h"
#include "chat/options.h"
#include "chat/projects.h"
#include "chat/state.h"
#include "client/client.h"
#include "remote/texts/repo_address.h"
#include "remote/wire/runner_info.h"

namespace orvo::chat {

struct ProjectChoice {
  std::string project;  // as the namespace answer names it
  std::string namespace_name;
  int64_t namespace_id = 0;
};

inline constexpr size_t kRememberedFolders = 200;

// The repository facts of a folder: git and Subversion, each none when the
// folder is not in such a working copy.
struct FolderFacts {
  std::optional<remote::wire::GitInfo> git;
  std::optional<remote::SvnInfo> svn;
};
FolderFacts probe_folder_facts(const std::string& folder);

// Errors: those of the project list, the namespace and reading the answer,
// "--project 로 프로젝트를 지정하십시오" when nothing decides without asking,
// "목록에 있는 번호를 고릅니다(1~N)" and "프로젝트를 선택하지 않았습니다".
// The numbered choice goes to io.out and reads io.in; notes go to io.err.
Result<ProjectChoice> choose_project(const client::Client& c, const ChatOptions& options,
                                     Memo& memo, bool interactive,
                                     const std::optional<std::string>& folder_key,
                                     const ChatIo& io = {});

// Sets memo.project and, with a folder key, the folder's project and time.
void remember_folder_choice(Memo& memo, const std::optional<std::string>& folder_key,
                            const std::string& project);
// The same with the time given (ms since 1970).
void remember_folder_choice_at(Memo& memo, const std::optional<std::string>& folder_key,
                               const std::string& project, uint64_t now_ms);
// --project, else the folder's remembered project (none without one), else,
// without a folder key, memo.project.
std::optional<std::string> folder_remembered_value(const ChatOptions& options, const Memo& memo,
                                                   const std::optional<std::string>& folder_key);

// A note when another project of the same name exists that cannot be opened
// by its name; none when the list cannot be read. The note and the
// description below are cleaned for display: the server's names and group
// labels are printed as they come out.
std::optional<std::string> project_name_clash_note(const client::Client& c,
                                                   const NamespaceInfo& info);
std::string name_clash_text(const ProjectRow& row);

struct ProjectDescription {
  std::string text;
  std::optional<std::string> note;
};
// Where a name would be registered: the user's own project, an existing one
// of the whole group, or a new personal project (cleaned, like the note).
ProjectDescription describe_project_choice(const std::vector<ProjectRow>& rows,
                                           std::string_view name);
// The words joined by one blank, fully lower-cased.
std::string normalize_project_name(std::string_view text);
bool same_project_name(const ProjectRow& row, std::string_view name);

}  // namespace orvo::chat
