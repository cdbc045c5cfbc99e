// The write side's path guard: a path from the server becomes the place a
// write or an edit will save to, or the refusal that is its reply.
//   auto target = files::check_write_path(paths, op.path);
//   if (!target) return target.error();
//   ... target->path (canonical folder + file name), target->shown ('/' form
//   below the work folder)
// Stricter than the read side: the work folder itself, secret files and
// ".git" or "node_modules" parts (as given or once links are resolved), the
// snapshot store, and a folder, link or anything but a regular file at the
// target are refused. A missing file is accepted and its missing folders
// are created, even when the operation fails later.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "runner/files/paths.h"

namespace orvo::files {

struct WriteTarget {
  std::string path;
  std::string shown;
};

inline constexpr std::string_view kProtectedWrite =
    "비밀 파일·.git·node_modules 에는 쓰지 않습니다";
inline constexpr std::string_view kLinkOrFolder = "링크나 폴더 자리에는 쓰지 않습니다";
inline constexpr std::string_view kNotRegularWrite = "일반 파일이 아닌 자리에는 쓰지 않습니다";

std::expected<WriteTarget, Err> check_write_path(const WorkspacePaths& paths,
                                                 std::string_view text);

}  // namespace orvo::files
