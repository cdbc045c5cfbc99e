// The work folder of a runner and the guards every file operation passes.
//   workspace_paths(folder): the canonical work folder, its '/' text and the
//     snapshot store location; fails when the folder cannot be
//     canonicalised or is not a folder.
//   resolve_path(paths, text): the read-side guard: a path from the server
//     becomes a canonical path inside the work folder, or an err reply
//     (outside, Windows-name refusal, not found, undo store, .git).
//   is_safe_dir(paths, relative): a real, listable folder inside the work
//     folder (not a link, not under .git or node_modules, not the store).
//   in_git_or_node_modules / is_write_protected: the write side's name tests.
//   outside_for_write_reply / mkdir_failed_reply: the write side's refusals.
//   has_dot_dot / has_bad_part / bad_name_reply / store_reply / canonical:
//     the steps both guards share.
//   relative_to(paths, path): the '/' path inside the work folder, or none.
//   shown_path(paths, path): how result lists show a path.
//   glob_filter_matches(pattern, path): remote::glob_path_matches, where a
//     leading "**/" may also match nothing.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "remote/wire/reply.h"

namespace orvo::files {

struct WorkspacePaths {
  std::string folder;          // canonical
  std::string folder_text;     // display form, no trailing '/'
  std::string snapshot_store;  // never read, listed, searched or written
};

using Err = remote::wire::reply::Err;
using remote::wire::ErrCode;

// A canonical path, or the refusal an operation returns as its reply.
using Resolved = std::expected<std::string, Err>;

Result<WorkspacePaths> workspace_paths(const std::string& folder);
// The same with the store given (tests place it where they need it).
Result<WorkspacePaths> workspace_paths(const std::string& folder, std::string snapshot_store);

Resolved resolve_path(const WorkspacePaths& paths, std::string_view text);
bool is_safe_dir(const WorkspacePaths& paths, std::string_view relative);
bool in_git_or_node_modules(std::string_view relative);
bool is_write_protected(std::string_view relative);
Err outside_for_write_reply(const WorkspacePaths& paths, const Error& dropped);
// The path with every link resolved, or none when some part is missing.
std::optional<std::string> canonical(const std::string& path);
// A '/' part that is "..".
bool has_dot_dot(std::string_view relative);
// A non-empty, non-"." '/' part that Windows refuses as a name, and the
// refusal that says so.
bool has_bad_part(std::string_view relative);
Err bad_name_reply();
// The refusal of a path inside the snapshot store.
Err store_reply();
Err mkdir_failed_reply(const Error& error);

// The read-side outside refusal.
Err outside_reply(const WorkspacePaths& paths);

// True when `path` is `base` or lies below it, whole components compared.
bool path_within(std::string_view path, std::string_view base);
// The part of a canonical path below the work folder in '/' form ("" for the
// folder itself), or none when it does not lie inside.
std::optional<std::string> relative_to(const WorkspacePaths& paths, std::string_view path);
// The relative path, or the whole path in '/' form when it is outside.
std::string relative_or_whole(const WorkspacePaths& paths, std::string_view path);
std::string shown_path(const WorkspacePaths& paths, std::string_view path);
// folder_text, or folder_text '/' relative for a non-empty relative path.
std::string shown_relative(const WorkspacePaths& paths, std::string_view relative);

bool glob_filter_matches(std::string_view pattern, std::string_view path);

// The server's path text reduced to a path relative to the work folder:
// trimmed, '\' as '/', the work folder's text or leading "./" taken off.
// `absolute` is set when the text is absolute outside the work folder.
std::string reduce_path(const WorkspacePaths& paths, std::string_view text, bool* absolute);

}  // namespace orvo::files
