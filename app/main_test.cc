// The whole program run as a process: exit codes, the error report, and the
// commands main answers itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "remote/texts/tables.h"
#include "testing/process.h"

namespace {

using testing_support::run_orvo;

TEST(Program, HelpAndVersionGoToStandardOutputWithCodeZero) {
  for (const char* flag : {"-h", "--help", "-V", "--version", "help"}) {
    const auto r = run_orvo({flag});
    EXPECT_EQ(r.code, 0) << flag;
    EXPECT_FALSE(r.out.empty()) << flag;
    EXPECT_TRUE(r.err.empty()) << flag;
  }
  EXPECT_EQ(run_orvo({"--version"}).out, "orvo 0.9.8\n");
}

TEST(Program, ParserErrorsEndWithCodeTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"somefolder", "status"}, {"device"}, {"delete", "x"}}) {
    const auto r = run_orvo(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("사용법: "), std::string::npos);
  }
}

TEST(Program, ValueChecksAreReportedInOrderWithCodeOne) {
  auto r = run_orvo({"--mode", "xyz", "--format", "xml", "-r", "abc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: --mode 는 read, ask, allow, auto 중 하나입니다\n");
  r = run_orvo({"--format", "xml", "-r", "abc"});
  EXPECT_EQ(r.err, "orvo: --format 은 default 나 json 입니다(xml 는 모릅니다)\n");
  r = run_orvo({"-r", "myfolder"});
  EXPECT_TRUE(
      r.err.starts_with("orvo: -r 다음에는 대화 번호를 씁니다(myfolder 은 번호가 아닙니다)"));
  r = run_orvo({"connect", "--mode", "xyz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: --mode 는 read, ask, allow, auto 중 하나입니다\n");
}

// An endless first line (here /dev/zero) is cut at its limit and answered
// with the shape error, instead of growing until the process is killed.
TEST(Program, EndlessFirstLineIsAShapeError) {
  testing_support::TempDir work;
  const auto on_zero = [&](const std::string& args) {
    return testing_support::run_process(
        "/bin/sh", {"-c", "exec \"$0\" " + args + " </dev/zero", testing_support::orvo_path()},
        {.input = "", .env = {{"ORVO_CONFIG_DIR", work.path()}}, .cwd = work.path()});
  };
  auto r = on_zero("device proof");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "{\"error\":\"입력 형식이 올바르지 않습니다\"}\n");
  r = on_zero("connect . --ide");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("orvo: 표준 입력의 세션 모양이 올바르지 않습니다: ")) << r.err;
}

// Output that never reached standard output is an error: code 1 and the
// reason on standard error, whichever way the command ends (a normal end, the
// parser's own pages, a command that ends the process itself). A reader that
// went away is no error: the command ends quietly with its own code.
TEST(Program, OutputThatDidNotArriveIsAnError) {
  const std::string full =
      std::string("orvo: 표준 출력에 쓰지 못했습니다: ") + std::strerror(ENOSPC) + "\n";
  const struct {
    std::vector<std::string> args;
    std::string input;
    int code;  // with a reader that went away
  } cases[] = {
      {{"limits"}, "", 0},
      {{"--version"}, "", 0},
      {{"help", "status"}, "", 0},
      {{"device", "proof"}, "not json\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    testing_support::ProcessOptions o;
    o.input = c.input;
    o.output_file = "/dev/full";
    auto r = run_orvo(c.args, o);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.ends_with(full)) << r.err;
    o.output_file.clear();
    o.output_unread = true;
    r = run_orvo(c.args, o);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Program, ErrorReportShowsControlCharactersAsEscapes) {
  const auto r = run_orvo({"--format", "a\x1b[31m\rb\tc\nd"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "orvo: --format 은 default 나 json 입니다(a\\u{001B}[31m\\u{000D}b\tc\nd 는 "
            "모릅니다)\n");
}

// Off a terminal nothing can ask for a login: the chat and the delete
// command end with the not-logged-in error.
TEST(Program, ChatAndDeleteNeedALogin) {
  testing_support::TempDir home;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"delete", "3", "--yes"}, {}, {"chat", "--plain"}}) {
    const auto r =
        run_orvo(args, {.input = "",
                        .env = {{"ORVO_CONFIG_DIR", home.path()}, {"ORVO_SERVER", std::nullopt}},
                        .cwd = home.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("로그인하지 않았습니다. 먼저 `orvo login <서버 주소>` 를 실행하십시오"),
              std::string::npos)
        << r.err;
  }
}

TEST(Program, LimitsPlainAndMarkdown) {
  const auto& topics = remote::limits_topics();
  ASSERT_EQ(topics.size(), 12u);
  std::string plain, md = "| 못 하는 일 | 이유 | 우회 방법 |\n|---|---|---|\n";
  for (const auto& t : topics) {
    plain += "- " + t.title + "\n  이유: " + t.reason + "\n  우회: " + t.workaround + "\n";
    md += "| " + t.title + " | " + t.reason + " | " + t.workaround + " |\n";
  }
  auto r = run_orvo({"limits"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, plain);
  EXPECT_TRUE(r.out.starts_with("- 읽기 전용일 때 명령 실행\n  이유: 실행 권한이 읽기 전용이라"));
  r = run_orvo({"limits", "--markdown"});
  EXPECT_EQ(r.out, md);
}

TEST(Program, EnvPrintsTenBlocksOfThreeLines) {
  const auto r = run_orvo({"env"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(
      r.out.starts_with("- 명령이 도는 곳\n  서버 내 가상 실행 환경: 서버의 격리된 Linux "
                        "컨테이너\n  로컬: 내 컴퓨터(사용자 권한)\n- 작업 폴더\n"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 30);
  EXPECT_TRUE(r.out.ends_with("  로컬: 멈춥니다. 서버 내 가상 실행 환경으로 바꾸지 않습니다\n"));
}

}  // namespace
