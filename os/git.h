// Running git. A repository's own configuration can name programs that git
// starts (a file-system monitor, hooks, a pager, an external diff): every
// git this program runs starts with options that turn those off, whatever
// the folder says.
//
//   os::run(Program{.path = git, .args = os::guarded_git_args({"status"})});
//   os::git_capture({"rev-parse", "HEAD"}, folder)   // run_capture of git
//
// Text conversion and external diffs are turned off for the diff family
// by the caller's --no-textconv / --no-ext-diff where it shows a diff.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvo::os {

// The guard options, then `args`.
std::vector<std::string> guarded_git_args(const std::vector<std::string>& args);
// run_capture (lookup.h) of git with the guarded arguments.
std::optional<std::string> git_capture(const std::vector<std::string>& args,
                                       const std::string& folder);

}  // namespace orvo::os
