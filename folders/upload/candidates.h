// The paths an upload looks at, relative to the root, '/'-separated, sorted
// by their bytes (duplicates kept):
//   git_candidates(root)   what git lists (tracked and untracked, not
//                          excluded) less what the .gitignore files ignore,
//                          files under a version-control folder kept for the
//                          tool-folder list; none when git cannot list the
//                          folder. git runs with the guard options (os/git.h):
//                          the repository's configuration starts nothing
//   walk_candidates(root, tool_dirs)  every non-folder entry of a walk that
//                          follows no link and enters no tool, build or
//                          package folder; tool folders go to `tool_dirs`
// Unreadable folders are passed over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvo::upload {

std::optional<std::vector<std::string>> git_candidates(const std::string& root);
std::vector<std::string> walk_candidates(const std::string& root,
                                         std::vector<std::string>& tool_dirs);

}  // namespace orvo::upload
