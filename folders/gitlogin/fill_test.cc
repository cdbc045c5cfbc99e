#include "folders/gitlogin/fill.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "testing/process.h"

namespace orvo::gitlogin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using folders::EnvPairs;
using folders::PipedResult;
using folders::PipedRun;
using folders::Platform;

TEST(ChildEnvironment, RepositoryAndTraceVariablesGoPromptsOff) {
  const EnvPairs env = child_environment({{"HOME", "/home/kim"},
                                          {"GIT_DIR", "/r/.git"},
                                          {"git_dir", "/r/.git"},
                                          {"Git_Work_Tree", "/r"},
                                          {"GIT_COMMON_DIR", "/r"},
                                          {"GIT_CONFIG", "/c"},
                                          {"GIT_CONFIG_COUNT", "1"},
                                          {"GIT_CONFIG_KEY_0", "credential.helper"},
                                          {"git_config_value_0", "!evil"},
                                          {"GIT_CONFIG_PARAMETERS", "'credential.helper'='!evil'"},
                                          {"GIT_TRACE", "1"},
                                          {"GIT_TRACE2_EVENT", "/t"},
                                          {"GCM_TRACE", "1"},
                                          {"GIT_CONFIG_GLOBAL", "/home/kim/.gitconfig"},
                                          {"GIT_DIRECTORY", "kept"},
                                          {"GIT_ASKPASS", "/usr/bin/ask"},
                                          {"GIT_TERMINAL_PROMPT", "1"},
                                          {"PATH", "/usr/bin"}},
                                         "/tmp");
  const EnvPairs expected = {{"HOME", "/home/kim"},
                             {"GIT_CONFIG_GLOBAL", "/home/kim/.gitconfig"},
                             {"GIT_DIRECTORY", "kept"},
                             {"PATH", "/usr/bin"},
                             {"GIT_TERMINAL_PROMPT", "0"},
                             {"GIT_ASKPASS", ""},
                             {"SSH_ASKPASS", ""},
                             {"GCM_INTERACTIVE", "never"},
                             {"GIT_CEILING_DIRECTORIES", "/tmp"}};
  EXPECT_EQ(env, expected);
}

TEST(FillLimits, ThirtySecondsPolledEvery20MsThenTwoForTheOutput) {
  EXPECT_EQ(FillLimits{}.run, 30s);
  EXPECT_EQ(FillLimits{}.poll, 20ms);
  EXPECT_EQ(FillLimits{}.output, 2s);
}

// A platform whose child is played by `answer`; what the query asked for
// and whether its folder was there meanwhile are recorded.
class FakeGit : public ::testing::Test {
 protected:
  FakeGit() : tmpdir_(setenv_tmpdir()) {}
  ~FakeGit() override {
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  Platform platform() {
    Platform p;
    p.find_on_path = [this](std::string_view name) -> std::optional<std::string> {
      if (!git_installed_ || name != "git") return std::nullopt;
      return "/opt/git/bin/git";
    };
    p.child_env = [] { return EnvPairs{{"HOME", "/home/kim"}, {"GIT_DIR", "/x"}}; };
    p.unique_token = [] { return std::string("0123456789abcdef0123456789abcdef"); };
    p.run_piped = [this](const PipedRun& run) {
      runs_.push_back(run);
      folder_existed_ = fs::is_directory(run.folder) && fs::is_empty(run.folder);
      return answer_;
    };
    return p;
  }
  std::string query_folder() const {
    return (fs::path(dir_.path()) / "orvo-gitlogin-0123456789abcdef0123456789abcdef").string();
  }
  std::string setenv_tmpdir() {
    if (const char* old = getenv("TMPDIR")) old_tmpdir_ = old;
    setenv("TMPDIR", dir_.path().c_str(), 1);
    return dir_.path();
  }

  testing_support::TempDir dir_;
  std::optional<std::string> old_tmpdir_;
  std::string tmpdir_;
  bool git_installed_ = true;
  PipedResult answer_;
  std::vector<PipedRun> runs_;
  bool folder_existed_ = false;
};

TEST_F(FakeGit, TheQueryAndItsFolder) {
  answer_ = {PipedResult::Kind::Ended, 0,
             "protocol=https\nhost=Srv:8443\nusername=kim\npassword=pw\n"};
  const auto credential =
      fill(*parse_remote("https://Srv:8443/org/repo.git/"), platform(), {1s, 5ms, 100ms});
  EXPECT_EQ(credential, (GitCredential{"kim", "pw", false}));
  ASSERT_EQ(runs_.size(), 1u);
  const PipedRun& run = runs_[0];
  EXPECT_EQ(run.program, "/opt/git/bin/git");
  // The folder's configuration may start no program of its own.
  ASSERT_GE(run.args.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(run.args.end() - 4, run.args.end()),
            (std::vector<std::string>{"-c", "core.askPass=", "credential", "fill"}));
  EXPECT_NE(std::ranges::find(run.args, "core.hooksPath=/dev/null"), run.args.end());
  EXPECT_NE(std::ranges::find(run.args, "core.fsmonitor=false"), run.args.end());
  EXPECT_EQ(run.folder, query_folder());
  EXPECT_TRUE(folder_existed_);
  EXPECT_EQ(run.input, "protocol=https\nhost=Srv:8443\npath=org/repo.git\n\n");
  EXPECT_EQ(run.output_limit, 65536u);
  EXPECT_EQ(run.run_limit, 1s);
  EXPECT_EQ(run.poll_step, 5ms);
  EXPECT_EQ(run.output_wait, 100ms);
  EXPECT_EQ(run.env, child_environment({{"HOME", "/home/kim"}}, tmpdir_));
  EXPECT_FALSE(fs::exists(query_folder()));
}

TEST_F(FakeGit, HowEachEndIsReported) {
  const std::string good = "protocol=https\nhost=srv\nusername=kim\npassword=pw\n";
  struct Case {
    std::string name;
    PipedResult child;
    std::expected<GitCredential, GitLoginError> result;
  } cases[] = {
      {"did not start",
       {PipedResult::Kind::NotStarted, 0, std::nullopt},
       std::unexpected(GitLoginError::GitUnavailable)},
      {"unreadable state",
       {PipedResult::Kind::PollFailed, 0, std::nullopt},
       std::unexpected(GitLoginError::LocalFailure)},
      {"ran too long",
       {PipedResult::Kind::TimedOut, 0, std::nullopt},
       std::unexpected(GitLoginError::TimedOut)},
      {"failed",
       {PipedResult::Kind::Ended, 128, good},
       std::unexpected(GitLoginError::NoCredentials)},
      {"killed",
       {PipedResult::Kind::Ended, 137, std::nullopt},
       std::unexpected(GitLoginError::NoCredentials)},
      {"output never came",
       {PipedResult::Kind::Ended, 0, std::nullopt},
       std::unexpected(GitLoginError::TimedOut)},
      {"not UTF-8",
       {PipedResult::Kind::Ended, 0, good + "x=\xff\n"},
       std::unexpected(GitLoginError::NoCredentials)},
      {"another host",
       {PipedResult::Kind::Ended, 0, "protocol=https\nhost=evil\nusername=a\npassword=b\n"},
       std::unexpected(GitLoginError::WrongTarget)},
      {"answered", {PipedResult::Kind::Ended, 0, good}, GitCredential{"kim", "pw", false}},
  };
  for (const Case& c : cases) {
    answer_ = c.child;
    EXPECT_EQ(fill(*parse_remote("https://srv/x"), platform()), c.result) << c.name;
    EXPECT_FALSE(fs::exists(query_folder())) << c.name;
  }
}

TEST_F(FakeGit, NoGitOrNoFolderNothingRuns) {
  git_installed_ = false;
  EXPECT_EQ(fill(*parse_remote("https://srv/x"), platform()),
            std::unexpected(GitLoginError::GitUnavailable));
  git_installed_ = true;
  // A folder of that name already there is never used.
  fs::create_directory(query_folder());
  EXPECT_EQ(fill(*parse_remote("https://srv/x"), platform()),
            std::unexpected(GitLoginError::LocalFailure));
  EXPECT_TRUE(runs_.empty());
  EXPECT_TRUE(fs::exists(query_folder()));
}

}  // namespace
}  // namespace orvo::gitlogin
