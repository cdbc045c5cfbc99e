// The folder services on this program's platform layer: git's credential
// query against git itself.
#include "folders/folder_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "folders/gitlogin/fill.h"
#include "os/lookup.h"
#include "os/proc.h"
#include "os/test_env.h"
#include "testing/process.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
namespace gitlogin = gitlogin;
using namespace std::chrono_literals;
using os::test_support::ScopedEnv;
using testing_support::TempDir;

class GitCredentialQuery : public ::testing::Test {
 protected:
  GitCredentialQuery()
      : env_(ScopedEnv::Values{{"HOME", home_.path()},
                               {"XDG_CONFIG_HOME", home_.file("xdg")},
                               {"GIT_CONFIG_NOSYSTEM", "1"},
                               {"TMPDIR", tmp_.path()}}) {
    home_.write("creds",
                "https://kim:s3cret@git.example.com\n"
                "https://lee:pw2@git.example.com%3a8443\n");
    config("[credential]\n\thelper = store --file=" + home_.file("creds") + "\n");
  }
  void config(const std::string& text) { home_.write(".gitconfig", text); }
  std::expected<gitlogin::GitCredential, gitlogin::GitLoginError> fill(
      const std::string& address, const gitlogin::FillLimits& limits = {}) {
    const auto remote = gitlogin::parse_remote(address);
    EXPECT_TRUE(remote) << address;
    auto result = gitlogin::fill(*remote, folder_platform(), limits);
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "the query folder is left behind";
    return result;
  }

  TempDir home_, tmp_, repo_;
  ScopedEnv env_;
};

TEST_F(GitCredentialQuery, GitsOwnStoreHelper) {
  struct Case {
    std::string address;
    std::expected<gitlogin::GitCredential, gitlogin::GitLoginError> result;
  } cases[] = {
      {"https://git.example.com/org/repo.git", gitlogin::GitCredential{"kim", "s3cret", false}},
      {"https://git.example.com:8443/x", gitlogin::GitCredential{"lee", "pw2", false}},
      {"https://other.example.com/x", std::unexpected(gitlogin::GitLoginError::NoCredentials)},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.address), c.result) << c.address;
}

TEST_F(GitCredentialQuery, TheCallersRepositoryAndConfigurationStayOut) {
  // A repository whose own helper would answer for any host, named by the
  // variables of this process.
  ASSERT_TRUE(os::run_capture("git", {"init", "-q"}, repo_.path()));
  const std::string evil = "!f() { echo username=evil; echo password=evil; }; f";
  ASSERT_TRUE(os::run_capture("git", {"config", "credential.helper", evil}, repo_.path()));
  ScopedEnv leak(ScopedEnv::Values{{"GIT_DIR", repo_.file(".git")},
                                   {"git_dir", repo_.file(".git")},
                                   {"GIT_CONFIG_COUNT", "1"},
                                   {"GIT_CONFIG_KEY_0", "credential.helper"},
                                   {"GIT_CONFIG_VALUE_0", evil}});
  EXPECT_EQ(fill("https://other.example.com/x"),
            std::unexpected(gitlogin::GitLoginError::NoCredentials));
  EXPECT_EQ(fill("https://git.example.com/x"), (gitlogin::GitCredential{"kim", "s3cret", false}));
}

TEST_F(GitCredentialQuery, AHelperForAnotherHostIsRefused) {
  config(
      "[credential]\n\thelper = \"!f() { echo host=evil.example.com; echo username=a; echo "
      "password=b; }; f\"\n");
  EXPECT_EQ(fill("https://git.example.com/x"),
            std::unexpected(gitlogin::GitLoginError::WrongTarget));
}

TEST_F(GitCredentialQuery, AHangingHelperIsStoppedWithItsProcessTree) {
  // The helper starts a process of its own, notes its id, then waits.
  const std::string pid_file = home_.file("helper.pid");
  const std::string script =
      home_.write("hang.sh", "#!/bin/sh\nsleep 300 &\necho $! > " + pid_file + ".tmp\nmv " +
                                 pid_file + ".tmp " + pid_file + "\nwait\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  config("[credential]\n\thelper = !" + script + "\n");

  // The limit grows until the helper got as far as starting its process.
  for (auto limit = 1000ms;; limit *= 2) {
    EXPECT_EQ(fill("https://git.example.com/x", {limit, 20ms, 2s}),
              std::unexpected(gitlogin::GitLoginError::TimedOut));
    if (fs::exists(pid_file)) break;
    ASSERT_LT(limit, 16s) << "the helper never started";
  }
  const pid_t helper_child = std::stoi(testing_support::read_file(pid_file));
  for (int i = 0; i < 1000; ++i) {
    const auto stat = os::read_proc_stat(helper_child);
    if (!stat || stat->state == 'Z') return;
    std::this_thread::sleep_for(10ms);
  }
  FAIL() << "the helper's process " << helper_child << " still runs";
}

}  // namespace
}  // namespace orvo
