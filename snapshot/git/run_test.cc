/*
 * Runs run_git on small sh scripts in place of git, so that exit code, standard error, input and
 * timing can be set exactly. The later tests compare the environment and arguments that scrub_env
 * and store_cmd prepare, send git_query to real throw-away repositories, and feed literal bytes to
 * the readers of git's output. Tests that change the process environment put it back before they
 * end, because the whole binary shares it.
 */
#include "snapshot/git/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "snapshot/git/test_repo.h"

namespace snapshot::git {
namespace {

using namespace std::chrono_literals;

// The script travels as one argument after "-c", so the shell alone splits and unquotes it.
GitCommand shell(const std::string& script) {
  GitCommand cmd;
  cmd.program = "sh";
  cmd.args = {"-c", script};
  return cmd;
}

TEST(RunGit, RejectedExitCodeReportsTheFirstErrorLineTrimmed) {
  struct Case {
    std::string script;
    std::string message;
  };
  // Only standard error feeds the message: the last case prints "out" on standard output and the
  // text after the prefix stays empty. In the second case printf itself turns the escapes into CR
  // LF, so the carriage return must go and the "fatal" line is not preferred over the first one.
  const Case cases[] = {
      {"echo '  fatal: not a git repository  ' >&2; exit 128",
       "git 실패: fatal: not a git repository"},
      {"printf 'warning: w\\r\\nfatal: f\\n' >&2; exit 2", "git 실패: warning: w"},
      {"printf 'no line end' >&2; exit 1", "git 실패: no line end"},
      {"echo out; exit 1", "git 실패: "},
  };
  for (const auto& c : cases) {
    auto r = run_git(shell(c.script), std::nullopt, {0});
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_EQ(r.error().render(), c.message) << c.script;
  }
}

TEST(RunGit, ExitOneIsAcceptedOnlyWhenListed) {
  EXPECT_FALSE(run_git(shell("echo hi; exit 1"), std::nullopt, {0}).has_value());
  // The accepted run also writes to standard error, and the expected output shows that none of it
  // is mixed in.
  auto ok = run_git(shell("echo hi; echo noise >&2; exit 1"), std::nullopt, {0, 1});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, "hi\n");
  EXPECT_FALSE(run_git(shell("exit 2"), std::nullopt, {0, 1}).has_value());
}

TEST(RunGit, LargeInputAndOutputDoNotStall) {
  // Both directions well past a pipe's buffer, with standard error busy too.
  std::string input(4 << 20, 'x');
  for (size_t i = 0; i < input.size(); i += 97) input[i] = '\n';
  // cat stops reading once its own output pipe is full, so a runner that wrote the 4 MiB of input
  // before reading anything would wait forever.
  auto r = run_git(shell("cat; head -c 300000 /dev/zero >&2"), input, {0});
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(*r, input);
}

TEST(RunGit, WithoutInputStandardInputIsEmpty) {
  auto r = run_git(shell("wc -c"), std::nullopt, {0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(trimmed_value(*r), "0");
}

TEST(RunGit, HangingRunIsStoppedAtTheTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  // The helper keeps the output open after the shell is gone: the whole
  // group must be stopped.
  auto r = run_git(shell("sleep 30 & sleep 30"), std::string("in"), {0}, 300ms);
  // Ten seconds lies far above the 300 ms limit yet below the 30 second sleeps, so a run that
  // waited for the background sleep would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().render().find("끝나지 않아"), std::string::npos) << r.error().render();
}

TEST(RunGit, MissingProgramCannotStart) {
  GitCommand cmd;
  cmd.program = "orvo-no-such-program-here";
  auto r = run_git(cmd, std::nullopt, {0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "git 을 실행하지 못했다");
}

TEST(ScrubEnv, RepositoryVariablesAreRemovedInAnyCase) {
  // Three repository variables in different letter case must go, and the prompt setting changes
  // from 1 to 0. GIT_AUTHOR_NAME survives, so the GIT_ prefix alone is no reason for removal.
  std::string e1 = "GIT_DIR=/x", e2 = "git_work_tree=/y", e3 = "Git_Index_File=/z",
              e4 = "PATH=/bin", e5 = "GIT_TERMINAL_PROMPT=1", e6 = "GIT_AUTHOR_NAME=a";
  // The array points into the named strings, which must outlive it. The null pointer ends the
  // list, as in environ.
  char* base[] = {e1.data(), e2.data(), e3.data(), e4.data(), e5.data(), e6.data(), nullptr};
  GitStore store{"/s/git", "/w", ".", std::nullopt};
  // A value inherited by the test process would be appended to the expected setting, as the next
  // test shows.
  unsetenv("GLIBC_TUNABLES");
  const std::string kTunables = "GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864";
  EXPECT_EQ(child_environment(scrub_env(), base),
            (std::vector<std::string>{"PATH=/bin", "GIT_AUTHOR_NAME=a", "GIT_TERMINAL_PROMPT=0",
                                      kTunables}));
  EXPECT_EQ(child_environment(store_cmd(store, "/s/git/index.tmp"), base),
            (std::vector<std::string>{"PATH=/bin", "GIT_AUTHOR_NAME=a", "GIT_TERMINAL_PROMPT=0",
                                      kTunables, "GIT_INDEX_FILE=/s/git/index.tmp"}));
}

TEST(ScrubEnv, MallocSettingsOfTheUserComeLastAndWin) {
  setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=4096", 1);
  const GitCommand cmd = scrub_env();
  // The variable is gone before child_environment runs, so the expected 4096 can only come from
  // what scrub_env captured.
  unsetenv("GLIBC_TUNABLES");
  char* none[] = {nullptr};
  EXPECT_THAT(child_environment(cmd, none),
              testing::Contains("GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:"
                                "glibc.malloc.trim_threshold=4096"));
}

TEST(ScrubEnv, StoreCommandIsBoundToTheStore) {
  GitStore store{"/s/git", "/w", ".", std::nullopt};
  GitCommand cmd = store_cmd(store);
  EXPECT_EQ(cmd.cwd, "/w");
  // Reading the last six arguments leaves anything placed before them open; the list must hold at
  // least six.
  const std::vector<std::string> tail(cmd.args.end() - 6, cmd.args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--git-dir", "/s/git", "--work-tree", "/w", "-c",
                                            "core.quotepath=false"}));
}

TEST(GitQuery, LeakedGitDirDoesNotReachGit) {
  test::Repo repo;
  repo.write("sub/f.txt", "x");
  // Git would follow this variable instead of searching upward from the folder. It is cleared
  // before the check so that later tests do not inherit it.
  setenv("GIT_DIR", "/nonexistent/elsewhere", 1);
  const auto top = git_query(repo.root + "/sub", {"rev-parse", "--show-toplevel"});
  unsetenv("GIT_DIR");
  EXPECT_EQ(top, repo.root);
}

TEST(GitQuery, WhiteSpaceOrFailureIsNoAnswer) {
  test::Repo repo;
  // The key exists and git succeeds, printing only blanks; the unset key below makes git fail
  // instead. Both must read as no answer.
  repo.git({"config", "orvo.blank", "   "});
  EXPECT_EQ(git_query(repo.root, {"config", "--get", "orvo.blank"}), std::nullopt);
  EXPECT_EQ(git_query(repo.root, {"config", "--get", "orvo.unset"}), std::nullopt);
  testing_support::TempDir outside;
  EXPECT_EQ(git_query(outside.path(), {"rev-parse", "--show-toplevel"}), std::nullopt);
}

TEST(OutputReaders, SplitAsGitWritesThem) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL bytes. The empty piece between two of them is dropped.
  EXPECT_EQ(split_nul_list("a b\0\0한\0"s), (std::vector<std::string>{"a b", "한"}));
  // A last piece without its NUL still counts, and the invalid byte becomes U+FFFD.
  EXPECT_EQ(split_nul_list("\xff"s), (std::vector<std::string>{"\xEF\xBF\xBD"}));
  EXPECT_TRUE(split_nul_list("").empty());
  // A carriage return goes only when a newline follows it. Empty lines in the middle stay, unlike
  // the empty pieces of a NUL list.
  EXPECT_EQ(line_list("a\r\n\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(line_list("x\r"), (std::vector<std::string>{"x\r"}));
  EXPECT_EQ(second_words("1 abc 3\nlonely\n  2\tdef\n"), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(trimmed_value(" \tabc\n"), "abc");
  // The prefix turns off git's wildcards and also keeps a leading dash from looking like an
  // option.
  EXPECT_EQ(literal_pathspec("-a b"), ":(literal)-a b");
}

TEST(CheckTreeId, LengthAndDigits) {
  const std::string forty(40, 'a');
  struct Case {
    std::string id;
    bool ok;
  };
  // Lengths 40 and 64 pass, their neighbours 39 and 65 do not. The entry ending in "g" is again 40
  // long, so only the digit test can refuse it.
  const Case cases[] = {
      {forty, true},
      {std::string(64, 'F'), true},
      {std::string(kEmptyTree), true},
      {std::string(39, 'a'), false},
      {std::string(65, 'a'), false},
      {forty.substr(1) + "g", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = check_tree_id(c.id);
    EXPECT_EQ(r.has_value(), c.ok) << c.id;
    if (!r) {
      EXPECT_EQ(r.error().render(), "tree 값이 이상하다");
    }
  }
}

TEST(TempNames, CounterNeverRepeats) {
  const uint64_t a = next_temp_name();
  const uint64_t b = next_temp_name();
  EXPECT_GT(b, a);
}

}  // namespace
}  // namespace snapshot::git
