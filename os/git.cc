/*
 * Runs git through run_capture with a fixed set of configuration overrides placed ahead of
 * whatever the caller asks for.
 */
#include "os/git.h"

#include "os/lookup.h"

namespace orvo::os {

std::vector<std::string> guarded_git_args(const std::vector<std::string>& args) {
  std::vector<std::string> all = {
      "--no-pager",     "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c",
      "core.pager=cat", "-c", "diff.external=",       "-c", "protocol.ext.allow=never",
  };
  // Git takes -c and --no-pager only before the subcommand, so the caller's arguments must come
  // last.
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::optional<std::string> git_capture(const std::vector<std::string>& args,
                                       const std::string& folder) {
  return run_capture("git", guarded_git_args(args), folder);
}

}  // namespace orvo::os
