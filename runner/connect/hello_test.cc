#include "runner/connect/hello.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>

#include "os/lookup.h"
#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::hello {
namespace {

using os::test_support::ScopedEnv;
using testing_support::TempDir;

const std::string kA(40, 'a');
const std::string kB = std::string(39, 'b') + "1";
const std::string kUpper = std::string(39, 'A') + "0";

TEST(PickRootCommit, SmallestWellFormedHashWhateverTheOrder) {
  struct Case {
    std::string listing;
    std::optional<std::string> root;
  } cases[] = {
      {kB + "\n" + kA + "\n", kA},
      {kA + "\n" + kB, kA},
      {"  " + kB + "\r\n", kB},
      {kA + "0\n" + kB.substr(1) + "\nzz" + kA.substr(2) + "\n" + kB, kB},
      {kUpper + "\n" + kA, kUpper},  // byte order: upper case first
      {"", std::nullopt},
      {"not a hash\n\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_root_commit(c.listing), c.root) << c.listing;
}

// A PATH of one temporary folder holding the programs a test names.
class ToolPath : public ::testing::Test {
 protected:
  void program(const std::string& relative) {
    ::chmod(dir_.write(relative, "#!/bin/sh\n").c_str(), 0755);
  }
  std::optional<ScopedEnv> path(const std::string& relative_folder) {
    return std::make_optional<ScopedEnv>(ScopedEnv::Values{{"PATH", dir_.file(relative_folder)}});
  }
  TempDir dir_;
};

TEST_F(ToolPath, ProbesFollowTheirNames) {
  program("bin/python");
  program("bin/jq");
  program("bin/find");
  program("win/System32/find");
  ::chmod(dir_.write("bin/rg", "not executable").c_str(), 0644);
  {
    auto env = path("bin");
    EXPECT_TRUE(has_tool("python3"));  // through "python"
    EXPECT_TRUE(has_tool("jq"));
    EXPECT_TRUE(has_tool("find"));
    EXPECT_FALSE(has_tool("rg"));
    EXPECT_FALSE(has_tool("node"));
  }
  auto env = path("win/System32");
  EXPECT_FALSE(has_tool("find"));
  EXPECT_FALSE(has_tool("python3"));
}

TEST_F(ToolPath, NoGitNoGitFacts) {
  const std::string here = dir_.path();
  ASSERT_TRUE(os::run_capture("git", {"init", "-q"}, here));
  auto env = path("bin");
  EXPECT_EQ(git_info(here), std::nullopt);
}

class GitFacts : public ::testing::Test {
 protected:
  std::string git(const std::vector<std::string>& args, const std::string& folder = "") {
    std::vector<std::string> full = {"-c", "user.name=t", "-c", "user.email=t@t"};
    full.insert(full.end(), args.begin(), args.end());
    auto out = os::run_capture("git", full, folder.empty() ? work_.path() : folder);
    EXPECT_TRUE(out) << args[0];
    return out ? std::string(out->substr(0, out->find('\n'))) : "";
  }
  void commit(const std::string& file) {
    work_.write(file, file);
    git({"add", file});
    git({"commit", "-q", "-m", file});
  }
  TempDir work_, other_;
};

TEST_F(GitFacts, OutsideAWorkTree) {
  EXPECT_EQ(git_info(work_.path()), std::nullopt);
}

TEST_F(GitFacts, BranchCommitDirtyOriginAndRoot) {
  git({"init", "-q", "-b", "main"});
  commit("a.txt");
  const std::string first = git({"rev-parse", "HEAD"});
  commit("b.txt");
  const std::string second = git({"rev-parse", "HEAD"});

  auto clean = git_info(work_.path());
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->branch, "main");
  EXPECT_EQ(clean->commit, second);
  EXPECT_FALSE(clean->dirty);
  EXPECT_EQ(clean->origin, std::nullopt);
  EXPECT_EQ(clean->root, first);

  git({"remote", "add", "origin", "https://kim:secret@git.example.com/team/app.git?x=1"});
  git({"checkout", "-q", "--detach", "HEAD~1"});
  work_.write("new.txt", "x");
  auto detached = git_info(work_.path() + "/");
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->branch, std::nullopt);
  EXPECT_EQ(detached->commit, first);
  EXPECT_TRUE(detached->dirty);
  EXPECT_EQ(detached->origin, "https://git.example.com/team/app.git");
}

// The folder's own configuration names programs git would start while the
// runner describes the folder; none of them runs.
TEST_F(GitFacts, TheFolderConfigurationStartsNoProgram) {
  git({"init", "-q"});
  commit("a.txt");
  const std::string mark = other_.file("MARK");
  git({"config", "core.fsmonitor", "touch " + mark});
  git({"config", "core.pager", "touch " + mark});
  git({"config", "core.hooksPath", other_.path()});
  other_.write_program("post-index-change", "#!/bin/sh\ntouch " + mark + "\n");
  work_.write("a.txt", "changed");
  auto facts = git_info(work_.path());
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->dirty);
  EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(GitFacts, AShallowCloneHasNoRoot) {
  git({"init", "-q"});
  commit("a.txt");
  commit("b.txt");
  git({"clone", "-q", "--depth", "1", "file://" + work_.path(), other_.file("copy")},
      other_.path());
  auto shallow = git_info(other_.file("copy"));
  ASSERT_TRUE(shallow);
  EXPECT_TRUE(shallow->commit);
  EXPECT_EQ(shallow->root, std::nullopt);
}

TEST(BuildRunnerInfo, HostFolderToolsAndConstants) {
  TempDir work;
  auto paths = files::workspace_paths(work.path()).value();
  ScopedEnv env(ScopedEnv::Values{{"ORVO_HOST_NAME", "desk-7"}});
  struct Case {
    std::optional<std::string> name;
    std::string host;
  } cases[] = {{std::nullopt, "desk-7"}, {"  \t", "desk-7"}, {" my pc ", " my pc "}};
  for (const Case& c : cases) EXPECT_EQ(build_runner_info(paths, c.name).host, c.host);

  auto info = build_runner_info(paths, std::nullopt);
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(info.arch, u.machine);
  EXPECT_EQ(info.folder, paths.folder_text);
  EXPECT_EQ(info.git, std::nullopt);
  EXPECT_EQ(info.svn, std::nullopt);
  EXPECT_EQ(info.shell, remote::Shell::Sh);
  EXPECT_EQ(info.client, "terminal");
  std::vector<std::string> names;
  for (const auto& t : info.tools) {
    names.push_back(t.name);
    EXPECT_EQ(t.found, has_tool(t.name)) << t.name;
    EXPECT_EQ(t.version, std::nullopt);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"git", "python3", "jq", "rg", "grep", "sed", "awk", "find",
                                      "diff", "java", "mvn", "gradle", "node", "npm"}));
}

TEST(BuildRunnerInfo, SubversionFactsOfTheFolder) {
  TempDir wc;
  wc.write(".svn/entries",
           "10\n\ndir\n4\nsvn://srv/repo/trunk/\nsvn://srv/repo\n\n\n"
           "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
  std::filesystem::create_directories(wc.file("src/한 글"));
  auto paths = files::workspace_paths(wc.file("src/한 글")).value();
  auto info = build_runner_info(paths, std::nullopt);
  EXPECT_EQ(info.svn, "svn://srv/repo/trunk/src/%ED%95%9C%20%EA%B8%80");
  EXPECT_EQ(info.svn_root, "svn://srv/repo");
  EXPECT_EQ(info.svn_uuid, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
}

}  // namespace
}  // namespace orvo::hello
