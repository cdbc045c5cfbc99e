// Hints appended to a read that found nothing, or found a folder: a
// corrected path, the nearest existing folder, names there that look like
// the one asked for, or the folder's entries, and a closing instruction.
//   read_failure_hints(paths, text, folder_mode): never fails; each hint line
//     begins with a line break.
//   names_for_hints(paths, relative_folder): sorted names of a listable
//     folder without links, .git and node_modules; none past 5000 entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/files/paths.h"

namespace orvo::files {

std::string read_failure_hints(const WorkspacePaths& paths, std::string_view text,
                               bool folder_mode);
std::optional<std::vector<std::string>> names_for_hints(const WorkspacePaths& paths,
                                                        std::string_view relative_folder);

}  // namespace orvo::files
