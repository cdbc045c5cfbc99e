// How a runner describes itself and its folder when it registers.
//
//   RunnerInfo info = hello::build_runner_info(paths, options.name);
//
//   build_runner_info(paths, name)  the whole record: host (the name when it is
//                     not blank, else the computer's), shell, folder, git and
//                     Subversion facts, tools found; never fails, a probe that
//                     fails leaves its member empty, null, false or out
//   git_info(folder)  branch, commit, dirty, origin and first commit of the
//                     git work tree the folder is in; none outside one or
//                     without git
//   has_tool(name)    the program is on PATH ("python3" also as "python"; a
//                     "find" under a system32 folder does not count)
//   pick_root_commit(listing)  the smallest 40-digit hash of a first-commit
//                     listing, so a history with several roots always gives one
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "remote/wire/runner_info.h"
#include "runner/files/paths.h"

namespace orvo::hello {

remote::wire::RunnerInfo build_runner_info(const files::WorkspacePaths& paths,
                                           const std::optional<std::string>& name);
std::optional<remote::wire::GitInfo> git_info(const std::string& folder);
bool has_tool(std::string_view name);
std::optional<std::string> pick_root_commit(std::string_view output);

}  // namespace orvo::hello
