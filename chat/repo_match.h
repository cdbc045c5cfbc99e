// Whether the work folder's repository is registered in a project: the
// folder's git facts (origin and first commit) or Subversion facts (URL,
// repository root and UUID) go to "/api/repos/match".
//
//   RepoMatch m = chat::match_folder_repo(c, git, svn, remembered);
//   if (auto* one = std::get_if<RepoMatchOne>(&m)) ... one->key, one->note
//
// Never fails: every failure means no match. Default projects are never
// matched, and a remembered project stays unless it is the server's default
// project and the repository is registered elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chat/projects.h"
#include "client/client.h"
#include "remote/texts/repo_address.h"
#include "remote/wire/runner_info.h"

namespace orvo::chat {

struct RepoMatchNone {};
struct RepoMatchOne {
  std::string key;
  std::string note;  // why this project opens, for standard error
};
struct RepoMatchSeveral {
  std::vector<ProjectRow> rows;
};
using RepoMatch = std::variant<RepoMatchNone, RepoMatchOne, RepoMatchSeveral>;

// The rows of one match answer, each project once; only the server's pick
// when it names one of them. None when the request failed.
std::optional<std::vector<ProjectRow>> get_repo_matches(const client::Client& c,
                                                        std::string_view path);

RepoMatch match_folder_repo(const client::Client& c,
                            const std::optional<remote::wire::GitInfo>& git,
                            const std::optional<remote::SvnInfo>& svn,
                            const std::optional<std::string>& remembered);

}  // namespace orvo::chat
