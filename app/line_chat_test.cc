// `orvo chat --plain` and `orvo delete` run as processes against the test
// server: the chat's API from testing/chat_routes.h, the runner's from
// testing/runner_routes.h, and per test the routes a command reaches.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/json/json.h"
#include "client/session.h"
#include "testing/chat_routes.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/turn_routes.h"

namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
using testing_support::json_answer;
using testing_support::ProcessResult;
using testing_support::RunningProcess;

// Starts the built program as a child process and judges it from outside, by exit code, output,
// files left in the work folder and requests the server recorded. LineChat prepares a logged-in
// home, a project whose namespace is 100, one model and conversation 3; Turns adds a server that
// takes posted messages, and Delete wraps the delete command. Routes are scripted before the
// process that needs them starts. Tests that send signals first wait for a sign that the child has
// reached the intended state, since a signal sent too early would test something else.
constexpr const char* kConv = "/api/namespaces/100/conversations/3";

class LineChat : public ::testing::Test {
 protected:
  LineChat() {
    server_.on("GET", "/api/me", json_answer(R"({"device":"d-1"})"));
    server_.on("POST", "/api/logout", json_answer("{}"));
    // The update check must find nothing newer than the program under test: EverySlashCommand
    // expects /update to answer that the version is already the latest.
    server_.on("GET", "/api/clients/latest", json_answer(R"({"version":"0.9.8"})"));
    chat_.add_project(testing_support::personal_project(1, "기본", true));
    chat_.set_models(
        R"({"default":"m-1","models":[{"id":"m-1","label":"작은 모델","provider":"local"}]})");
    // Turn 30 feeds several commands: /undo must name its id, /diff must list src/a.txt from its
    // answer, and its text carries ** marks because /open prints them as they are while the /undo
    // reply shows the text without them.
    chat_.add_conversation(
        100, R"({"id":3,"title":"첫 대화","last_state":"done"})",
        R"({"conversation":{"id":3,"title":"첫 대화"},"turns":[{"id":30,"seq":1,"state":"done","text":"**고쳐** 줘",
                               "answer":{"changes":{"files":[{"file":"src/a.txt"}]}}}]})");
    // Symbolic links in the temporary path are resolved, so the folder name that the tests take
    // from the path's last part is the real one.
    work_ = fs::canonical(work_dir_.path()).string();
    work_dir_.write("a.txt", "hello\n");
    // The saved session names this test's own server, so the child starts out logged in as kim and
    // talks to that server.
    home_.write("config/session.json",
                orvo::client::session_to_text(
                    {server_.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
  }

  testing_support::ProcessOptions options(std::string input = "") {
    testing_support::ProcessOptions o = testing_support::private_orvo_options(home_, work_);
    o.input = std::move(input);
    return o;
  }
  // Runs a whole chat to its end: the input holds all lines at once, and the chat ends when they
  // run out or a line such as /q stops it. Extra flags go after "chat --plain".
  ProcessResult chat(std::string input, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"chat", "--plain"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing_support::run_orvo(args, options(std::move(input)));
  }

  testing_support::TempDir home_, work_dir_;
  std::string work_;
  // Must stay above chat_ and agent_: members are built in declaration order, and both are
  // constructed from this server.
  testing_support::TestServer server_;
  testing_support::ChatServer chat_{server_};
  testing_support::ScriptedAgent agent_{server_};
};

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Empty input means the chat meets the end of input right after its banner. That is a normal end:
// exit code 0, and the runner it registered, r1, is detached exactly once.
TEST_F(LineChat, BannerAndEndOfInput) {
  const ProcessResult r = chat("");
  EXPECT_EQ(r.code, 0) << r.err;
  // The banner shows the model by its label, not by its id m-1.
  EXPECT_TRUE(has(r.out, "orvo chat · " + server_.url() + " · 기본/default · 모델 작은 모델\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "실행 위치: 로컬(desk · ")) << r.out;
  EXPECT_TRUE(has(r.out, "/help 로 명령을 봅니다. 끝내려면 /quit 또는 Ctrl-C.\n")) << r.out;
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

// The lines of the output from the first one that starts with `from`.
std::vector<std::string> lines_from(const std::string& out, std::string_view from) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  bool on = false;
  for (std::string l; std::getline(text, l);) {
    // Input comes through a pipe, so no typed newline follows the prompt and a reply lands on the
    // prompt's own line. "> src/a.txt" becomes "src/a.txt".
    if (l.starts_with("> ")) l.erase(0, 2);  // the prompt before the next line
    // Once set, the flag stays set, so all later lines count whatever they start with. Empty lines
    // are dropped: from "x", "> a", "", "b" with `from` "a", the result is "a", "b".
    on = on || l.starts_with(from);
    if (on && !l.empty()) lines.push_back(l);
  }
  return lines;
}

// One session runs all the commands because later ones depend on what earlier ones did. The first
// five run before a conversation is open and must each be refused; /open 1 then opens conversation
// 3, after which /diff, /undo and /redo have something to work on.
TEST_F(LineChat, EverySlashCommand) {
  server_.on("POST", "/api/runners/r1/mode", json_answer(R"({"applied":true})"));
  server_.on("GET", std::string(kConv) + "/turns/30/diff",
             json_answer(R"({"label":"src/a.txt","patch":"-a\n+b"})"));
  server_.on("POST", std::string(kConv) + "/revert", json_answer(R"({"revert":{"files":["a"]}})"));
  server_.on("POST", std::string(kConv) + "/unrevert", json_answer(R"({"cleared":true})"));
  server_.on("GET", "/api/namespaces/100/schedules",
             json_answer(R"({"items":[{"id":8,"name":"보고","label":"매일","state":"paused"}]})"));
  server_.on("POST", "/api/namespaces/100/schedules/8/run",
             json_answer(R"({"conversation_id":12})"));
  server_.on("GET", "/api/namespaces/100/artifacts", json_answer(R"({"items":[]})"));
  // Some lines are wrong on purpose: "/mode nothing" shows the current mode, "/open x" and "/undo
  // later" are refused, and "/Help" is unknown because command names are case-sensitive. "/예약" is
  // another name for /schedule. The /help after /q proves that reading stops there.
  const ProcessResult r = chat(
      "/continue\n/compact\n/undo\n/redo\n/diff\n"
      "/where\n/vm\n/here\n/mode\n/mode ask\n/mode nothing\n"
      "/open x\n/open 1\n/list\n/model\n"
      "/diff\n/diff src/a.txt\n/undo later\n/undo\n/redo keep\n"
      "/save\n/schedule\n/예약 run 1\n/artifacts\n/update\n"
      "/Help\n/nosuch\n/new\n/q\n/help\n");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string place = "실행 위치: 로컬(desk · " + fs::path(work_).filename().string() + ")";
  const std::vector<std::string> expected{
      "이어서 할 중지한 작업이 없습니다.",
      "압축할 대화가 없습니다.",
      "되돌릴 대화가 없습니다.",
      "되돌릴 대화가 없습니다.",
      "변경 내용을 볼 대화가 없습니다.",
      place + " · 실행 권한 전체 자동 실행",
      "실행 위치: 서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)",
      place + " · 실행 권한 전체 자동 실행",
      "지금 실행 권한: 전체 자동 실행. /mode read|ask|allow|auto",
      "실행 권한: 실행 전 승인",
      "지금 실행 권한: 실행 전 승인. /mode read|ask|allow|auto",
      "그 번호의 대화가 없습니다. /list 로 봅니다.",
      "대화를 이어 갑니다: 첫 대화",
      "마지막 요청: **고쳐** 줘",
  };
  // Starting at the first refusal skips the banner, which BannerAndEndOfInput checks.
  const std::vector<std::string> got = lines_from(r.out, "이어서 할 중지한");
  // Has to stop the test on failure, as the iterator arithmetic below would run past the end of a
  // shorter list.
  ASSERT_GE(got.size(), expected.size()) << r.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + expected.size()), expected)
      << r.out;
  const std::vector<std::string> rest(got.begin() + expected.size(), got.end());
  const std::vector<std::string> tail_expected{
      "/diff <파일> 로 변경 내용을 봅니다. 변경된 파일:",
      "  src/a.txt",
      "src/a.txt",
      "-a",
      "+b",
      "keep 또는 overwrite 만 붙일 수 있습니다",
      "요청을 되돌리고 파일 1개를 그 전으로 돌렸습니다. 되돌리기 취소는 /redo",
      "되돌린 요청: 고쳐 줘",
      "되돌리기를 취소했습니다.",
      "그 번호의 파일이 없습니다.",
      "예약 실행 1개(/schedule run 번호: 지금 실행, pause·resume 번호: 비활성화·활성화)",
      "  1) 보고 · 매일 · 비활성",
      "예약 실행을 시작했습니다. 결과 대화 번호 12(/list 로 보고 /open 으로 열기)",
      "저장된 아티팩트가 없습니다.",
      "지금 버전이 최신입니다.",
      "모르는 명령입니다. /help 로 목록을 봅니다.",
      "모르는 명령입니다. /help 로 목록을 봅니다.",
      "새 대화를 시작합니다.",
  };
  // What /list and /model print is not compared line by line, so the exact comparison starts again
  // at the heading of /diff. From there it runs to the end of the output, and one extra or missing
  // line fails the test.
  const auto diff_at = std::find(rest.begin(), rest.end(), tail_expected.front());
  ASSERT_NE(diff_at, rest.end()) << r.out;
  EXPECT_EQ(std::vector<std::string>(diff_at, rest.end()), tail_expected) << r.out;
  // /list and /model printed between them.
  EXPECT_TRUE(has(r.out, "  1) 첫 대화")) << r.out;
  EXPECT_TRUE(has(r.out, "작은 모델")) << r.out;
  // What the commands sent.
  const auto mode = server_.requests("POST", "/api/runners/r1/mode");
  // The input has three /mode lines but only "/mode ask" may reach the server; the bare one and
  // the unknown word just print the current mode.
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(mode[0].json(), json::parse(R"({"mode":"ask"})").value());
  EXPECT_EQ(mode[0].header("X-Orvo-Runner-Key"), "k1");
  const auto undo = server_.requests("POST", std::string(kConv) + "/revert");
  // Of the three /undo lines, the first had no conversation and "/undo later" was refused, so
  // neither was sent. The whole body is compared, which also proves that a plain /undo carries no
  // choice.
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].json(), json::parse(R"({"runner_id":"r1","turn_id":30})").value());
  const auto redo = server_.requests("POST", std::string(kConv) + "/unrevert");
  ASSERT_EQ(redo.size(), 1u);
  // The word after /redo travels as the choice, here "keep".
  EXPECT_EQ(redo[0].json(), json::parse(R"({"choice":"keep","runner_id":"r1"})").value());
  // /q ended the chat: the /help after it was never read, and the runner went.
  EXPECT_FALSE(has(r.out, "글을 쓰고 Enter 로 보냅니다. 명령:")) << r.out;
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

// The command's name comes from the file name, release.md. "/releas" differs from it by one letter
// and must be reported as unknown, not completed to the nearest command.
TEST_F(LineChat, HelpNamesTheFoldersOwnCommands) {
  work_dir_.write(".orvo/commands/release.md", "---\ndescription: 배포 준비\n---\n할 일\n");
  const ProcessResult r = chat("/help\n/releas\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(
      has(r.out,
          "글을 쓰고 Enter 로 보냅니다. 명령:\n"
          "  /new 새 대화  /list 대화 목록  /open N 대화 열기\n"
          "  /model [번호|id] 모델 선택  /where 작업 환경  /vm 가상 실행 환경으로  /here "
          "로컬로\n"
          "  /mode read|ask|allow|auto 실행 권한(확인 없이 바로)  /save N 생성한 파일 "
          "다운로드\n"
          "  /continue 중지한 작업 계속  /compact 대화 압축  /undo 마지막 요청 되돌리기  "
          "/redo 되돌리기 취소  /diff [파일] 변경 내용  /goal 목표 [pause|resume|clear] "
          "목표 달성까지 계속 실행  /plan 작업 계획 수립\n"
          "  /artifacts [번호] 아티팩트 목록·다운로드  /schedule [run|pause|resume 번호] "
          "예약 실행 목록·실행\n"
          "  /update 새 버전 확인·업데이트  /quit 종료.\n"
          "  Ctrl-C 한 번: 진행 중인 작업 중지, 작업이 없으면 종료. 중지한 뒤 지시를 수정해 "
          "입력하면 진행된 작업을 이어서 계속합니다.\n"
          "저장소 명령:\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "release")) << r.out;
  EXPECT_TRUE(has(r.out, "모르는 명령입니다. /help 로 목록을 봅니다.")) << r.out;
}

TEST_F(LineChat, SaveNeverOverwrites) {
  work_dir_.write("report.txt", "mine\n");
  server_.on("POST", "/api/namespaces/100/turns", json_answer(R"({"id":31,"conversation_id":3})"));
  // The 1 in "/artifacts 1" is a place in this list, not an id. It leads to artifact 5, whose
  // version 51 is the one fetched from the exports route.
  server_.on("GET", "/api/namespaces/100/artifacts",
             json_answer(R"({"items":[{"id":5,"title":"x","kind":"file","name":"report.txt"}]})"));
  server_.on("GET", "/api/namespaces/100/artifacts/5", json_answer(R"({"versions":[{"id":51}]})"));
  testing_support::Answer bytes = testing_support::empty_answer();
  bytes.body = "theirs\n";
  server_.on("GET", "/api/namespaces/100/exports/artifact/51", bytes);
  // Downloading the same artifact twice shows how names are chosen: report.txt is taken, so the
  // first copy becomes 2-report.txt, and that name is then taken too, so the second becomes
  // 3-report.txt.
  const ProcessResult r = chat("/artifacts 1\n/artifacts 1\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "다운로드했습니다: 2-report.txt\n")) << r.out;
  EXPECT_TRUE(has(r.out, "다운로드했습니다: 3-report.txt\n")) << r.out;
  EXPECT_EQ(testing_support::read_file(work_ + "/report.txt"), "mine\n");
  EXPECT_EQ(testing_support::read_file(work_ + "/2-report.txt"), "theirs\n");
}

// Question marks are also what piped text looks like when its characters were lost in conversion.
// Here they were really typed, once as a command and once as a message, so the notice about such a
// loss must not appear.
TEST_F(LineChat, AQuestionMarkLineIsNotRefusedOnLinux) {
  const ProcessResult r = chat("/where???\n??? ???\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(has(r.out + r.err, "파이프로 받은 글자가 물음표로 바뀌어")) << r.out << r.err;
}

TEST_F(LineChat, CtrlCWhenIdleDetachesAndEnds) {
  RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, options());
  // The help hint is the sign that the chat has started; a signal sent before it could arrive
  // while the program is still starting up.
  ASSERT_TRUE(orvo.wait_for_out("/help 로 명령을 봅니다.")) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  const ProcessResult r = orvo.finish();
  // 130 is 128 plus SIGINT's number 2, the usual shell code for an interrupted program.
  EXPECT_EQ(r.code, 130);
  EXPECT_TRUE(has(r.err, "\n끝냅니다.\n")) << r.err;
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

TEST_F(LineChat, HangUpDetaches) {
  RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, options());
  ASSERT_TRUE(orvo.wait_for_out("/help 로 명령을 봅니다.")) << orvo.out() << orvo.err();
  orvo.signal(SIGHUP);
  const ProcessResult r = orvo.finish();
  // Only a failing end is required, not a particular code. The point is the next check, that the
  // runner is detached even when the terminal goes away.
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

// Without a number and without a terminal there is nothing to pick from, so -r prints the list and
// ends. The 3 shown is the conversation's id, which is what -r takes; inside the chat, /open takes
// the place in the list, where the same conversation is 1.
TEST_F(LineChat, ResumeListWithoutATerminal) {
  const ProcessResult r = chat("", {"-r"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out,
                  "이 프로젝트의 대화(번호 · 제목 · 상태 · 마지막 시각):\n"
                  "     3  첫 대화 · 완료 · "))
      << r.out;
  EXPECT_TRUE(has(r.out, "이을 대화는 orvo -r <번호> 로 엽니다.\n")) << r.out;
  EXPECT_EQ(agent_.registrations(), 0u);  // no runner was started
}

// Waits (bounded) until the condition holds.
template <class Test>
bool eventually(Test test) {
  // Sleeps at most 3000 times 10 ms, about 30 seconds. The condition is evaluated once more after
  // the loop, also when it already held, so it must be repeatable and without side effects.
  for (int i = 0; i < 3000 && !test(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return test();
}

// Adds a server that accepts messages in namespace 100. By default a turn runs to its end; hold()
// keeps it running until it is cancelled, and set_worker() decides what it answers or how it ends.
class Turns : public LineChat {
 protected:
  testing_support::TurnServer turns_{server_, 100};
  // The chat follows the turn it posted: it read the conversation back.
  bool following() {
    // The posted body alone is not enough: a signal sent then could arrive before the chat has
    // begun to follow the turn, and would not test the stopping of a followed one.
    return eventually([&] {
      return !turns_.bodies().empty() &&
             server_.count("GET", "/api/namespaces/100/conversations/3") > 0;
    });
  }
};

TEST_F(Turns, CtrlCStopsTheTurnThenEndsTheIdleChat) {
  // The turn must not finish by itself, or the first press would meet an idle chat and end it
  // instead of cancelling.
  turns_.hold();
  testing_support::ProcessOptions o = options("고쳐 줘\n");
  RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, o);
  ASSERT_TRUE(following()) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  // Waits until the server has the cancel. The prompt at the very end of the output then shows
  // that the chat is idle again, so the second press falls under the idle rule and gives 130.
  ASSERT_TRUE(eventually([&] { return turns_.cancels() == 1; })) << orvo.err();
  // The chat waits for the next line again; a press now ends it.
  ASSERT_TRUE(eventually([&] { return orvo.out().ends_with("\n> "); })) << orvo.out();
  orvo.signal(SIGINT);
  const ProcessResult r = orvo.finish();
  EXPECT_EQ(r.code, 130);
  EXPECT_TRUE(has(r.err, "\n지금 일을 멈춥니다. 끝내려면 Ctrl-C 를 한 번 더 누릅니다.\n")) << r.err;
  EXPECT_TRUE(has(r.err, "\n끝냅니다.\n")) << r.err;
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

// Unlike the test before, this one does not wait for the prompt: the second press comes as soon as
// the first is acknowledged. The chat must then end at once with 130 and still detach its runner.
TEST_F(Turns, CtrlCTwiceQuicklyDetachesAndEnds) {
  turns_.hold();
  RunningProcess orvo(testing_support::orvo_path(), {"chat", "--plain"}, options("고쳐 줘\n"));
  ASSERT_TRUE(following()) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  // Two signals sent at once would arrive as one: the second goes once the
  // first was taken.
  ASSERT_TRUE(eventually([&] { return has(orvo.err(), "지금 일을 멈춥니다."); })) << orvo.err();
  orvo.signal(SIGINT);
  const ProcessResult r = orvo.finish();
  EXPECT_EQ(r.code, 130);
  EXPECT_TRUE(has(r.err, "지금 일을 멈춥니다.")) << r.err;
  EXPECT_TRUE(has(r.err, "\n끝냅니다.\n")) << r.err;
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

TEST_F(Turns, MessagesGoOnInTheirConversation) {
  const ProcessResult r = chat("첫 요청\n둘째 요청\n");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<remote::json::Value> sent = turns_.bodies();
  ASSERT_EQ(sent.size(), 2u) << r.out << r.err;
  EXPECT_EQ(sent[0].find("text")->as_string(), "첫 요청");
  // A new conversation may be expressed by leaving the key out or by sending null; both are
  // accepted.
  EXPECT_TRUE(sent[0].find("conversation_id") == nullptr ||
              sent[0].find("conversation_id")->is_null());
  EXPECT_EQ(sent[1].find("conversation_id")->as_unsigned(), 3u);  // the conversation goes on
  EXPECT_EQ(sent[1].find("runner_id")->as_string(), "r1");
}

// With -p the exit code tells how the turn went: 0 when it is done, 1 when it failed or could not
// be posted. The runs share one worker, which picks the outcome by the question's text.
TEST_F(Turns, OneQuestionExitCodes) {
  turns_.set_worker([](testing_support::TurnServer::Work& w) {
    if (w.text() == "실패") w.end_as("failed");
    return remote::json::parse(R"({"summary":"답입니다"})").value();
  });
  ProcessResult r = testing_support::run_orvo({"-p", "해 줘"}, options());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "답입니다")) << r.out;
  EXPECT_FALSE(has(r.out, "orvo chat · ")) << r.out;  // no banner with -p
  r = testing_support::run_orvo({"-p", "실패"}, options());
  EXPECT_EQ(r.code, 1) << r.err;
  // Replaces the turn server's own route for the rest of the test, so the two runs below fail at
  // the post.
  server_.on("POST", "/api/namespaces/100/turns", testing_support::error_answer(500, "고장"));
  r = testing_support::run_orvo({"-p", "해 줘", "--format", "json"}, options());
  EXPECT_EQ(r.code, 1) << r.err;
  // In JSON format the error goes to standard output as an object. Only its beginning and end are
  // checked, leaving the message between them free; without the format the same failure goes to
  // standard error.
  EXPECT_TRUE(has(r.out, R"({"message":")")) << r.out;
  EXPECT_TRUE(has(r.out, R"(,"type":"error"})")) << r.out;
  r = testing_support::run_orvo({"-p", "해 줘"}, options());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(has(r.err, "orvo: ")) << r.err;
  EXPECT_TRUE(has(r.err, "고장")) << r.err;
}

TEST_F(Turns, SaveNeverOverwritesAndUndoAsksForAChoice) {
  work_dir_.write("report.txt", "mine\n");
  turns_.set_worker([](testing_support::TurnServer::Work&) {
    // The one file in this answer is what /save offers. Its size 7 matches the length of
    // "theirs\n", served below for file 7, and is shown as 7 bytes in the chat.
    return remote::json::
        parse(R"({"summary":"보고서를 만들었습니다","files":[{"id":7,"name":"report.txt","size":7}]})")
            .value();
  });
  testing_support::Answer file = testing_support::empty_answer();
  file.body = "theirs\n";
  server_.on("GET", "/api/namespaces/100/files/7", file);
  // Answers 409 with the conflicting file as long as the request has no choice, and carries out
  // the revert once it has one. That drives both steps, the question and the repeated /undo.
  server_.on("POST", "/api/namespaces/100/conversations/3/revert",
             [](const testing_support::SeenRequest& r) {
               if (r.json().find("choice")) return json_answer(R"({"revert":{"kept":["a.txt"]}})");
               return json_answer(
                   R"({"detail":{"reason":"undo_check","check":{"conflicts":["a.txt"]}}})", 409);
             });
  // "/save 1" and "/save" both fetch the only file, giving 2-report.txt and 3-report.txt, while
  // "/save 2" is past the end of the list and must be refused.
  const ProcessResult r =
      chat("보고서 만들어 줘\n/save 1\n/save\n/save 2\n/undo\n/undo overwrite\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "파일 [1] report.txt (7바이트) · /save 1 로 지금 폴더에 다운로드\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "다운로드했습니다: 2-report.txt\n")) << r.out;
  EXPECT_TRUE(has(r.out, "다운로드했습니다: 3-report.txt\n")) << r.out;
  EXPECT_TRUE(has(r.out, "그 번호의 파일이 없습니다.\n")) << r.out;
  EXPECT_EQ(testing_support::read_file(work_ + "/report.txt"), "mine\n");
  EXPECT_EQ(testing_support::read_file(work_ + "/2-report.txt"), "theirs\n");
  EXPECT_TRUE(has(r.out,
                  "확인이 필요한 파일이 있어 실행하지 않았습니다.\n"
                  "직접 수정한 파일 1개: a.txt\n"
                  "/undo keep  수정 파일 제외 후 진행\n"
                  "/undo overwrite  수정 파일 덮어쓰기\n"))
      << r.out;
  EXPECT_TRUE(has(
      r.out, "요청을 되돌렸습니다. 직접 수정한 파일 1개는 제외했습니다. 되돌리기 취소는 /redo\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "되돌린 요청: 보고서 만들어 줘\n")) << r.out;
  const auto undo = server_.requests("POST", "/api/namespaces/100/conversations/3/revert");
  // The first request was the one without a choice, answered by the conflict; the second repeats
  // it with the user's word.
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[1].json().find("choice")->as_string(), "overwrite");
}

TEST_F(Turns, ContinueAndResumeTakeTheirConversation) {
  // The first chat starts conversation 3; -c goes on with it.
  ASSERT_EQ(chat("첫 요청\n").code, 0);
  // A new process with the same home folder: the conversation to continue can only come from what
  // the previous run saved there.
  ProcessResult r = chat("다음 요청\n", {"-c"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "앞의 대화를 이어 갑니다(/new 로 새 대화).\n")) << r.out;
  // -r with a number wins over -c; /new forgets the remembered one.
  r = chat("셋째 요청\n", {"-c", "-r", "9"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = chat("/new\n", {"-c"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = chat("넷째 요청\n", {"-c"});
  EXPECT_FALSE(has(r.out, "앞의 대화를 이어 갑니다")) << r.out;
  const std::vector<remote::json::Value> sent = turns_.bodies();
  // Five chats ran but four messages were sent, as the /new run posts nothing. Its effect shows in
  // the last message, which names no conversation although -c was given.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].find("conversation_id")->as_unsigned(), 3u);
  EXPECT_EQ(sent[2].find("conversation_id")->as_unsigned(), 9u);
  EXPECT_TRUE(sent[3].find("conversation_id") == nullptr ||
              sent[3].find("conversation_id")->is_null());
}

TEST_F(LineChat, ModelFlagMatchingTwoModels) {
  chat_.set_models(R"({"models":[{"id":"small-llama","model":"meta/llama"},
      {"id":"big-llama","model":"other/llama"}]})");
  // "LLAMA" fits both models only when case is ignored. With two matches the program must not pick
  // one: it lists both ids and fails before a runner is registered.
  const ProcessResult r = chat("", {"--model", "LLAMA"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(has(r.err,
                  "--model LLAMA: 여러 모델에 맞습니다. 아래 ID 가운데 하나를 지정하십시오. 대화 "
                  "안에서는 /model 을 사용합니다.\nsmall-llama\nbig-llama"))
      << r.err;
  EXPECT_EQ(agent_.registrations(), 0u);
}

// An empty list is a normal answer, not a failure: the exit code stays 0 and no runner is
// registered.
TEST_F(LineChat, ResumeListEmptyOffATerminal) {
  server_.on("GET", "/api/namespaces/100/conversations", json_answer(R"({"conversations":[]})"));
  const ProcessResult r = chat("", {"-r"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "이 프로젝트에 대화가 없습니다.\n")) << r.out;
  EXPECT_EQ(agent_.registrations(), 0u);
}

// Lines the server handles go as typed: a custom command of the folder, /goal,
// /plan, and the texts of /continue and /compact.
TEST_F(Turns, CommandsThatSendMessages) {
  work_dir_.write(".orvo/commands/release.md", "---\ndescription: 배포 준비\n---\n할 일\n");
  // "시작" comes first because /continue and /compact are refused while no conversation is open. The
  // two spaces in "/release  지금" must reach the server unchanged, and the Korean names /이어서 and
  // /압축 must send the same text as /continue and /compact.
  const ProcessResult r = chat(
      "시작\n/release  지금\n/goal 테스트 통과\n/plan 정리\n/continue\n/이어서\n/compact\n/압축\n");
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> texts;
  for (const remote::json::Value& body : turns_.bodies())
    texts.push_back(body.find("text")->as_string());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"시작", "/release  지금", "/goal 테스트 통과", "/plan 정리",
                                      "이어서 계속", "이어서 계속", "/compact", "/compact"}));
}

// Ctrl-C cancels the question's turn: it ends "cancelled", not done.
TEST_F(Turns, OneQuestionCancelledByCtrlC) {
  turns_.hold();
  RunningProcess orvo(testing_support::orvo_path(), {"-p", "오래 걸리는 일"}, options());
  ASSERT_TRUE(following()) << orvo.out() << orvo.err();
  orvo.signal(SIGINT);
  const ProcessResult r = orvo.finish();
  // One press is enough here, since the program ends by itself once its only turn is over. The
  // code is 1, for a turn that did not finish, and not the 130 of an interrupted chat.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(has(r.err, "\n지금 일을 멈춥니다. 끝내려면 Ctrl-C 를 한 번 더 누릅니다.\n")) << r.err;
  EXPECT_EQ(turns_.cancels(), 1u);
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

class Delete : public LineChat {
 protected:
  // Standard input is not a terminal here, so a run without --yes is refused; AnswersOnATerminal
  // builds its own options to get one.
  ProcessResult del(std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), "delete");
    return testing_support::run_orvo(args, options(std::move(input)));
  }
};

TEST_F(Delete, WithYes) {
  server_.on("DELETE", kConv, json_answer("{}"));
  const ProcessResult r = del({"3", "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The whole output is compared, which proves that no question is printed when --yes is given.
  EXPECT_EQ(r.out, "대화 3번을 삭제했습니다.\n");
  EXPECT_EQ(server_.count("DELETE", kConv), 1u);
}

TEST_F(Delete, WithoutYesOffATerminalDeletesNothing) {
  server_.on("DELETE", kConv, json_answer("{}"));
  // A "y" is waiting on the input, yet it must not count as consent, because no question is asked
  // off a terminal.
  const ProcessResult r = del({"3"}, "y\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(has(r.err, "터미널이 아니면 --yes를 붙여야 삭제합니다.")) << r.err;
  EXPECT_EQ(server_.count("GET", kConv), 1u);  // the conversation was checked first
  EXPECT_EQ(server_.count("DELETE", kConv), 0u);
}

TEST_F(Delete, AnswersOnATerminal) {
  server_.on("DELETE", kConv, json_answer("{}"));
  struct Case {
    const char* answer;
    bool deletes;
  } cases[] = {{"y", true},    {"  Y ", true}, {"yes", true},
               {"YES", false}, {"n", false},   {"", false}};
  // The server counts over all cases, so the expected number is a running total: 1, 2 and 3 after
  // the first three answers, then still 3 for the others.
  size_t deleted = 0;
  for (const Case& c : cases) {
    testing_support::ProcessOptions o = options(std::string(c.answer) + "\n");
    o.terminal = true;
    const ProcessResult r = testing_support::run_orvo({"delete", "3"}, o);
    EXPECT_EQ(r.code, 0) << c.answer << r.err;
    EXPECT_TRUE(has(r.out, "대화 3번 \"첫 대화\" 삭제하시겠습니까? [y/N]: ")) << r.out;
    EXPECT_EQ(has(r.out, "대화 3번을 삭제했습니다."), c.deletes) << c.answer << r.out;
    EXPECT_EQ(has(r.out, "삭제하지 않았습니다."), !c.deletes) << c.answer << r.out;
    deleted += c.deletes;
    EXPECT_EQ(server_.count("DELETE", kConv), deleted) << c.answer;
  }
}

TEST_F(Delete, ServerRefusalAndUnknownConversation) {
  // The conversation exists and the DELETE is sent, but the server refuses it. Its reason must
  // reach the user, and the command must fail.
  server_.on("DELETE", kConv,
             testing_support::error_answer(409, "진행 중인 대화는 삭제할 수 없습니다"));
  ProcessResult r = del({"3", "--yes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(has(r.err, "orvo: ")) << r.err;
  EXPECT_TRUE(has(r.err, "진행 중인 대화는 삭제할 수 없습니다")) << r.err;
  // No conversation 4 was set up, so reading its title fails first; even with --yes no DELETE may
  // go out for it.
  r = del({"4", "--yes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(server_.count("DELETE", "/api/namespaces/100/conversations/4"), 0u);
}

}  // namespace
