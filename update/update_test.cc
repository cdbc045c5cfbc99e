/*
 * Tests the clean-up, the remembered executable path, the restart arguments and the relaunch with
 * real files and child processes. The path test runs a copy of this test program, which goes
 * through the same test body a second time.
 */
#include "update/update.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testing/process.h"

namespace orvo::update {
namespace {

TEST(RemoveOldFiles, DeletesOnlyThisProgramsLeftovers) {
  testing_support::TempDir dir;
  // This test's own process is certain to be running, so its number stands for an install still at
  // work.
  const std::string gone = std::to_string(testing_support::gone_pid()),
                    live = std::to_string(getpid());
  // The new copy of an install that was killed goes; one whose install may
  // still run stays.
  for (const std::string& name : std::vector<std::string>{
           "orvo", "orvo.old", "orvo.old.1234", "orvo.old.x", "orvo.older", "other.exe.old",
           "other.old", "orvo.old.", ".orvo.new." + gone, ".orvo.new." + live,
           ".orvo.new." + gone + "x", ".other.new." + gone})
    dir.write(name, "x");
  remove_old_files_in(dir.path(), "orvo");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Three of the twelve files go: "orvo.old", "orvo.old.1234" and the copy of the process that is
  // gone. The near misses stay, among them a name with no digits after the last dot and files of
  // another program.
  std::vector<std::string> kept{".orvo.new." + live,  ".orvo.new." + gone + "x",
                                ".other.new." + gone, "orvo",
                                "orvo.old.",          "orvo.old.x",
                                "orvo.older",         "other.exe.old",
                                "other.old"};
  // A directory is listed in no fixed order, so both lists are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

TEST(RemoveOldFiles, MissingFolderIsQuiet) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The folder cannot be opened, so the function returns before it looks for any file.
  remove_old_files_in("/nonexistent/folder", "orvo");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/folder"));
}

// An install renames the running executable to "{exe}.old"; the relaunch
// must still start the file at the original path. The rename happens in a
// copy of this test program in a folder of its own, so copies of the tests
// running side by side never lose their program.
TEST(CurrentExePath, StaysThePathOfTheStartEvenAfterARename) {
  const auto at_start = current_exe_path();
  ASSERT_TRUE(at_start);
  // The variable is set only for the child, which takes this branch, renames itself and returns
  // before it could start another copy.
  if (std::getenv("ORVO_TEST_RENAME_SELF") != nullptr) {
    const std::string moved = *at_start + ".old";
    ASSERT_EQ(std::rename(at_start->c_str(), moved.c_str()), 0);
    const auto later = current_exe_path();
    ASSERT_TRUE(later);
    // The path must stay the same although no file is there any more.
    EXPECT_EQ(*later, *at_start);
    EXPECT_FALSE(std::filesystem::exists(*at_start));
    return;
  }
  testing_support::TempDir dir;
  const std::string copy = dir.path() + "/update_test";
  std::filesystem::copy_file(*at_start, copy);
  testing_support::ProcessOptions options;
  options.env["ORVO_TEST_RENAME_SELF"] = "1";
  // The filter spells out this test's name and has to follow if the test is renamed.
  const testing_support::ProcessResult r = testing_support::run_process(
      copy, {"--gtest_filter=CurrentExePath.StaysThePathOfTheStartEvenAfterARename"}, options);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // A filter that matches no test can also exit with 0, so the output must show that one test
  // passed.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  // Proves that the child really moved its own file.
  EXPECT_TRUE(std::filesystem::exists(copy + ".old"));
}

TEST(RestartArgs, ContinueDropsConversationChoice) {
  using V = std::vector<std::string>;
  struct Case {
    V in;
    bool cont;
    V out;
  };
  // A number after "-r" goes with the flag, but "x" after "--conv" stays as an ordinary argument.
  // In the last row both joined forms are dropped and the "--continue" already there keeps "-c"
  // from being added.
  const Case cases[] = {
      {{"-r", "12", "--plain"}, true, {"--plain", "-c"}},
      {{"--resume=3", "dir"}, true, {"dir", "-c"}},
      {{"--conv", "x"}, true, {"x", "-c"}},
      {{"-r12"}, true, {"-c"}},
      {{"-r==-4"}, true, {"-c"}},
      {{"-c", "--resume"}, true, {"-c"}},
      {{"update"}, true, {"update"}},
      {{"-r", "12"}, false, {"-r", "12"}},
      {{"-rx"}, true, {"-rx", "-c"}},
      {{"chat", "-r", "3", "--plain"}, true, {"chat", "--plain", "-c"}},
      {{"--resume=7"}, true, {"-c"}},
      {{"-r", "foo"}, true, {"foo", "-c"}},
      {{"-r5", "-r=5", "--continue"}, true, {"--continue"}},
  };
  for (const auto& c : cases) EXPECT_EQ(build_restart_args(c.in, c.cont), c.out);
}

TEST(Relaunch, ReportsChildCodeAndSignal) {
  EXPECT_EQ(relaunch("/bin/sh", {"-c", "exit 7"}).value(), 7);
  // The shell ends itself with SIGTERM, which is signal 15, so the code is 143.
  EXPECT_EQ(relaunch("/bin/sh", {"-c", "kill -TERM $$"}).value(), 128 + 15);
  // A program that cannot be started gives an error and not an exit code.
  auto bad = relaunch("/nonexistent/orvo", {});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().render().starts_with("새 버전을 다시 띄우지 못했습니다: "));
}

}  // namespace
}  // namespace orvo::update
