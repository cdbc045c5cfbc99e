// Comparing two snapshot records of the work folder.
//   list_changed_files(ctx, from, to)         every name that differs, a folder as "name/"
//   diff_records(ctx, from, to, paths)        one FileDiff row per requested path that differs
//   file_patch(ctx, from, to, path)           the unified diff of one path
//   archive_entry_changed(rules, from, to, name)   the change-list test of one archive name
// Two git-backed records are compared by git in the private store; any other
// pair through the records' entry maps and archived contents. Nothing on disk
// changes; errors of opening a record or reading the store end the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "remote/wire/reply.h"
#include "snapshot/ignore/rules.h"
#include "snapshot/local/context.h"

namespace snapshot::local {

inline constexpr std::string_view kHiddenPath = "보일 수 없는 경로다: ";
inline constexpr std::string_view kNotArchived = "보관하지 않은 파일이라 변경 내용이 없다: ";

Result<std::vector<std::string>> list_changed_files(const SnapshotContext& ctx,
                                                    const std::string& from, const std::string& to);

Result<std::vector<remote::wire::FileDiff>> diff_records(const SnapshotContext& ctx,
                                                         const std::string& from,
                                                         const std::string& to,
                                                         const std::vector<std::string>& paths);

Result<std::string> file_patch(const SnapshotContext& ctx, const std::string& from,
                               const std::string& to, const std::string& path);

// `rules` is loaded along the name as needed; null when no ignore test applies.
bool archive_entry_changed(ignore::IgnoreRules* rules, const Snapshot& from, const Snapshot& to,
                           const std::string& name);

}  // namespace snapshot::local
