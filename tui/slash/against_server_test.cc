// The commands that reach the server, run against the test server: the
// request made and the screen before and after its answer is applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/test_support.h"
#include "runner/exec/state.h"
#include "tui/events/handle_event.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"
#include "tui/slash/run.h"
#include "tui/slash/test_screen.h"

namespace tui {
namespace {

using remote::Mode;
using remote::json::test_support::parsed;
using testing_support::json_answer;

// The 7 and 3 are the ids the fixture's constructor puts into the state, so they must change
// together.
const std::string kConv = "/api/namespaces/7/conversations/3";

// Puts each test into namespace 7 and conversation 3; a test that needs a runner calls
// local_runner first. A command's worker only posts an event, and its result reaches the screen
// when handle_event applies that event.
class AgainstServer : public ScreenTest {
 protected:
  AgainstServer() {
    state.namespace_id = 7;
    state.conversation_id = 3;
  }
  // The id and key given here show up in the mode request: r4 in its path and k4 in the
  // X-Orvo-Runner-Key header.
  void local_runner(Mode mode) {
    state.runner = test_runner(work.path(), "desk", mode);
    state.runner->id = "r4";
    state.runner->key = "k4";
  }
  // Runs the command and applies the one message its worker posts.
  UiEvent run_and_apply(std::string_view line) {
    run_slash_command(state, line);
    UiEvent e = next_event();
    handle_event(state, e);
    return e;
  }
  // Null also when the last entry is of another kind, so tests check the pointer before reading
  // through it.
  const NoticeEntry* last_notice() const {
    return state.transcript.empty() ? nullptr : std::get_if<NoticeEntry>(&state.transcript.back());
  }
  testing_support::TempDir work;
};

TEST_F(AgainstServer, ModeAutoSwitchesTheRunnerThenWarns) {
  local_runner(Mode::Ask);
  server.on("POST", "/api/runners/r4/mode", json_answer(R"({"applied":true})"));
  // Goes step by step instead of through run_and_apply, to look at the runner and the screen
  // before the event is applied.
  run_slash_command(state, "/mode auto");
  EXPECT_TRUE(state.transcript.empty()) << "no warning before the switch";
  UiEvent e = next_event();
  const auto sent = server.requests("POST", "/api/runners/r4/mode");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), parsed(R"({"mode":"auto"})"));
  EXPECT_EQ(sent[0].header("X-Orvo-Runner-Key"), "k4");
  // The runner has already switched although handle_event has not run: the event only brings the
  // outcome to the screen.
  EXPECT_EQ(orvo::exec::current_mode(*state.runner->state), Mode::Auto);
  handle_event(state, e);
  EXPECT_EQ(state.notice, "실행 권한: 전체 자동 실행");
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->text,
            "실행 권한을 '전체 자동 실행'으로 바꿨습니다. 명령을 묻지 않고 돌립니다. 서버가 잘못 "
            "동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 있습니다.");
  // The warning has the error level even though the switch succeeded.
  EXPECT_EQ(last_notice()->level, kNoticeError);
}

TEST_F(AgainstServer, ARefusedSwitchKeepsTheModeAndGivesNoWarning) {
  local_runner(Mode::Ask);
  server.on("POST", "/api/runners/r4/mode", testing_support::error_answer(403, "권한이 없습니다"));
  run_and_apply("/mode auto");
  // A runner that switched despite the refusal would run commands without asking.
  EXPECT_EQ(orvo::exec::current_mode(*state.runner->state), Mode::Ask);
  EXPECT_TRUE(state.notice->starts_with("실행 권한을 바꾸지 못했습니다: ")) << *state.notice;
  // The server's own reason must reach the user, not just the general failure text.
  EXPECT_NE(state.notice->find("권한이 없습니다"), std::string::npos);
  EXPECT_TRUE(state.transcript.empty());
}

TEST_F(AgainstServer, UndoTakesBackTheRequestAndPutsItsTextIntoTheInput) {
  // The conversation is read to find the turn to take back: id 10 here returns as turn_id in the
  // revert request, and its text goes to the input.
  server.on("GET", kConv, json_answer(R"({"turns":[
      {"id":10,"seq":1,"state":"done","text":"첫 요청"}]})"));
  server.on("POST", kConv + "/revert", json_answer(R"({"revert":{"files":["a"]}})"));
  run_and_apply("/undo overwrite");
  const auto sent = server.requests("POST", kConv + "/revert");
  ASSERT_EQ(sent.size(), 1u);
  // runner_id is null because this test attaches no runner.
  EXPECT_EQ(sent[0].json(), parsed(R"({"choice":"overwrite","runner_id":null,"turn_id":10})"));
  EXPECT_EQ(input::text(state.input), "첫 요청");
  // The count of 1 comes from the single entry "a" in the revert reply's files.
  EXPECT_EQ(state.notice, "요청을 되돌리고 파일 1개를 그 전으로 돌렸습니다. 되돌리기 취소는 /redo");
  EXPECT_EQ(state.notice_level, kNoticeSuccess);
}

TEST_F(AgainstServer, RedoFailureIsShownAsAnError) {
  server.on("GET", kConv, json_answer(R"({"turns":[]})"));
  server.on("POST", kConv + "/unrevert",
            testing_support::error_answer(409, "되돌린 요청이 없습니다"));
  UiEvent e = run_and_apply("/redo");
  ASSERT_TRUE(std::holds_alternative<ev::UndoDone>(e));
  // The failure travels inside UndoDone as the error side of its result, not as an event of its
  // own.
  EXPECT_FALSE(std::get<ev::UndoDone>(e).result.has_value());
  // Unlike a refused mode switch, which leaves the transcript empty, this failure becomes a
  // transcript entry.
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->level, kNoticeError);
}

TEST_F(AgainstServer, DiffListsTheChangedFilesAsABlock) {
  server.on("GET", kConv, json_answer(R"({"turns":[
      {"id":10,"seq":1,"answer":{"changes":{"files":[{"file":"src/a.txt"}]}}}]})"));
  // Without a file name the command lists the names found under the turn's answer.changes.files.
  run_and_apply("/diff");
  ASSERT_FALSE(state.transcript.empty());
  const auto* block = std::get_if<BlockEntry>(&state.transcript.back());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->lines, (std::vector<std::string>{
                              "/diff <파일> 로 변경 내용을 봅니다. 변경된 파일:", "  src/a.txt"}));
}

TEST_F(AgainstServer, SchedulesAreListedAsANotice) {
  server.on("GET", "/api/namespaces/7/schedules", json_answer(R"({"items":[
      {"id":41,"name":"주간 보고","label":"매주 월 9시","state":"active"}]})"));
  run_and_apply("/예약");
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->level, kNoticePlain);
  EXPECT_TRUE(last_notice()->text.starts_with("예약 실행 1개")) << last_notice()->text;
  // The number shown is the place in the list, 1, and not the schedule's id, 41.
  EXPECT_NE(last_notice()->text.find("\n  1) 주간 보고 · 매주 월 9시"), std::string::npos)
      << last_notice()->text;
}

TEST_F(AgainstServer, FilesByNumberDownloadsIntoTheWorkFolderWithoutOverwriting) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The download goes to the process's current directory, so the test moves there for its
  // duration.
  std::filesystem::current_path(work.path());
  work.write("보고서.csv", "있던 내용");
  TurnEntry t;
  t.answer = parsed(R"({"files":[{"id":31,"name":"보고서.csv","size":3}]})");
  // The argument of /files counts the files in the transcript's answers: this is the first, so
  // "/files 1" asks the server for file 31.
  state.transcript.emplace_back(std::move(t));
  testing_support::Answer bytes = testing_support::empty_answer();
  bytes.body = "a,b";
  bytes.content_type = "application/octet-stream";
  server.on("GET", "/api/namespaces/7/files/31", bytes);
  run_and_apply("/files 1");
  // Restored once run_and_apply has waited for the worker's event, and ahead of the assertions: a
  // failing ASSERT returns early and would leave later tests in the wrong directory.
  std::filesystem::current_path(before);
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->level, kNoticeSuccess);
  EXPECT_TRUE(last_notice()->text.starts_with("다운로드했습니다: ")) << last_notice()->text;
  std::ifstream kept(work.file("보고서.csv"));
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), "있던 내용") << "the file that was there stays";
}

}  // namespace
}  // namespace tui
