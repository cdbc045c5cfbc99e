#include "folders/gitlogin/fill.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "os/git.h"

namespace orvo::gitlogin {

namespace {

namespace fs = std::filesystem;

constexpr size_t kOutputLimit = 65536;

bool steers_git(std::string_view name) {
  if (!utf8::is_valid(name)) return false;
  const std::string lower = utf8::ascii_lower(name);
  static constexpr std::array kNames = {"git_dir",    "git_work_tree",    "git_common_dir",
                                        "git_config", "git_config_count", "git_config_parameters"};
  static constexpr std::array kPrefixes = {"git_config_key_", "git_config_value_", "git_trace",
                                           "gcm_trace"};
  return std::ranges::any_of(kNames, [&](std::string_view n) { return lower == n; }) ||
         std::ranges::any_of(kPrefixes, [&](std::string_view p) { return lower.starts_with(p); });
}

void set(folders::EnvPairs& env, std::string_view name, std::string_view value) {
  std::erase_if(env, [&](const auto& pair) { return pair.first == name; });
  env.emplace_back(name, value);
}

// The folder the query runs in, removed with the value.
class QueryFolder {
 public:
  explicit QueryFolder(fs::path path) : path_(std::move(path)) {}
  ~QueryFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  QueryFolder(const QueryFolder&) = delete;
  QueryFolder& operator=(const QueryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

folders::EnvPairs child_environment(folders::EnvPairs base, const std::string& temp_folder) {
  std::erase_if(base, [](const auto& pair) { return steers_git(pair.first); });
  set(base, "GIT_TERMINAL_PROMPT", "0");
  set(base, "GIT_ASKPASS", "");
  set(base, "SSH_ASKPASS", "");
  set(base, "GCM_INTERACTIVE", "never");
  set(base, "GIT_CEILING_DIRECTORIES", temp_folder);
  return base;
}

std::expected<GitCredential, GitLoginError> fill(const GitRemote& remote,
                                                 const folders::Platform& platform,
                                                 const FillLimits& limits) {
  const std::optional<std::string> git = platform.find_on_path("git");
  if (!git) return std::unexpected(GitLoginError::GitUnavailable);

  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(GitLoginError::LocalFailure);
  const fs::path path = temp / ("orvo-gitlogin-" + platform.unique_token());
  // Made here and now, never an existing folder.
  if (!fs::create_directory(path, ec) || ec) return std::unexpected(GitLoginError::LocalFailure);
  const QueryFolder folder(path);

  folders::PipedRun run;
  run.program = *git;
  run.args = os::guarded_git_args({"-c", "core.askPass=", "credential", "fill"});
  run.folder = folder.path().string();
  run.env = child_environment(platform.child_env(), temp.string());
  run.input = "protocol=https\nhost=" + remote.authority + "\npath=" + remote.path + "\n\n";
  run.output_limit = kOutputLimit;
  run.run_limit = limits.run;
  run.poll_step = limits.poll;
  run.output_wait = limits.output;

  const folders::PipedResult result = platform.run_piped(run);
  switch (result.kind) {
    case folders::PipedResult::Kind::NotStarted:
      return std::unexpected(GitLoginError::GitUnavailable);
    case folders::PipedResult::Kind::PollFailed:
      return std::unexpected(GitLoginError::LocalFailure);
    case folders::PipedResult::Kind::TimedOut:
      return std::unexpected(GitLoginError::TimedOut);
    case folders::PipedResult::Kind::Ended:
      break;
  }
  if (result.exit_code != 0) return std::unexpected(GitLoginError::NoCredentials);
  if (!result.output) return std::unexpected(GitLoginError::TimedOut);
  if (!utf8::is_valid(*result.output)) return std::unexpected(GitLoginError::NoCredentials);
  return read_answer(remote.authority, *result.output);
}

}  // namespace orvo::gitlogin
