// Exploring the work folder without reading whole files:
//   search_files(paths, op::Search)  regular-expression hits "shown:line:text"
//   find_name(paths, op::FindName)   files with exactly this name
//   glob_files(paths, op::Glob)      files whose path matches a pattern
//   list_folder(paths, op::List)     one folder's entries, folders first
// Each gives a `lines` reply or an err. The walks skip .git, the always-
// skipped folder names and the snapshot store, and never follow links.
// `allowed` (the read permission rules, see read_filter) is asked about every
// file a walk yields and every listed entry, by its '/' path relative to the
// work folder; an empty filter lets everything through. A walk that left
// folders out for want of descriptors gives a `truncated` reply.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "remote/wire/job.h"
#include "remote/wire/records.h"
#include "remote/wire/reply.h"
#include "runner/files/paths.h"

namespace orvo::files {

using ReadFilter = std::function<bool(std::string_view relative)>;

// A filter that refuses what a deny or ask rule for "read" covers; empty
// when the set holds no such rule. `work_folder` and `fold` are as the
// permission check takes them.
ReadFilter read_filter(const remote::wire::PermSet& set, std::string work_folder, bool fold);

inline constexpr std::chrono::seconds kWalkTimeLimit{20};
inline constexpr uint64_t kSearchFileLimit = 0x200000;
inline constexpr size_t kBinaryWindow = 8192;
inline constexpr size_t kHitChars = 300;
inline constexpr int64_t kRegexProgramLimit = 0x100000;
// The search's last line when folders were left out for want of descriptors
// (find-by-name and glob say only `truncated`).
inline constexpr std::string_view kFoldersLeftOutNote =
    "[열 수 있는 파일 수가 모자라 폴더를 다 보지 못했습니다]";

remote::wire::Reply search_files(const WorkspacePaths& paths, const remote::wire::op::Search& op,
                                 const ReadFilter& allowed = {},
                                 std::chrono::steady_clock::duration time_limit = kWalkTimeLimit);
remote::wire::Reply find_name(const WorkspacePaths& paths, const remote::wire::op::FindName& op,
                              const ReadFilter& allowed = {});
remote::wire::Reply glob_files(const WorkspacePaths& paths, const remote::wire::op::Glob& op,
                               const ReadFilter& allowed = {},
                               std::chrono::steady_clock::duration time_limit = kWalkTimeLimit);
remote::wire::Reply list_folder(const WorkspacePaths& paths, const remote::wire::op::List& op,
                                const ReadFilter& allowed = {});

}  // namespace orvo::files
