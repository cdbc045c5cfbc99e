// Asks the computer's git which user name and password its credential
// helpers hold for an https remote, with no prompt and outside any
// repository:
//
//   auto credential = gitlogin::fill(*gitlogin::parse_remote(address), platform);
//
// git runs as `git -c core.askPass= credential fill` in a fresh empty folder
// "orvo-gitlogin-<token>" in the temporary folder (removed on every way
// out), with the request "protocol=https", "host=…", "path=…" on its input.
// Its environment is child_environment's. It may run 30 seconds, checked
// every 20 ms, and is then stopped with everything it started; after it
// ended its output (65,536 bytes at most) may take 2 seconds more.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "folders/gitlogin/answer.h"
#include "folders/gitlogin/remote.h"
#include "folders/platform.h"

namespace orvo::gitlogin {

struct FillLimits {
  std::chrono::milliseconds run{30'000};
  std::chrono::milliseconds poll{20};
  std::chrono::milliseconds output{2'000};
};

std::expected<GitCredential, GitLoginError> fill(const GitRemote& remote,
                                                 const folders::Platform& platform,
                                                 const FillLimits& limits = {});

// The child's environment: `base` without the variables that would point git
// at a repository, a configuration or a trace (GIT_DIR, GIT_WORK_TREE,
// GIT_COMMON_DIR, GIT_CONFIG, GIT_CONFIG_COUNT, GIT_CONFIG_PARAMETERS and
// GIT_CONFIG_KEY_*, GIT_CONFIG_VALUE_*, GIT_TRACE*, GCM_TRACE*, in any ASCII
// case), with every prompt turned off and no repository searched above
// `temp_folder`.
folders::EnvPairs child_environment(folders::EnvPairs base, const std::string& temp_folder);

}  // namespace orvo::gitlogin
