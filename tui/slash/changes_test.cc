/*
 * Exercises undo, redo, diff and the generated file commands on the screen state that ScreenTest
 * supplies. The request builders are called directly, so that a refusal text or the fields of a
 * request can be compared without running anything. The commands go through run_slash_command,
 * which covers word splitting and dispatch as well. Work done on a worker is seen through
 * next_event, and nothing_posted checks that a command ended without an event.
 */
#include "tui/slash/changes.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "tui/runner_test_support.h"
#include "tui/slash/run.h"
#include "tui/slash/test_screen.h"

namespace tui {
namespace {

using remote::json::test_support::parsed;

class Changes : public ScreenTest {
 protected:
  void open_conversation() {
    state.namespace_id = 8;
    state.conversation_id = 21;
  }
  // The picker finds its files in the "files" and "blocks" of this parsed answer. Turns are
  // appended, so the last one added counts as the newest.
  void add_turn(std::string answer) {
    TurnEntry t;
    t.state = "done";
    t.answer = parsed(answer);
    state.transcript.emplace_back(std::move(t));
  }
};

TEST_F(Changes, UndoAndRedoTakeKeepOrOverwriteOnly) {
  EXPECT_EQ(std::get<std::string>(undo_request(state, false, std::nullopt)),
            "되돌릴 대화가 없습니다");
  state.namespace_id = 8;
  EXPECT_EQ(std::get<std::string>(undo_request(state, true, "keep")), "되돌릴 대화가 없습니다");
  open_conversation();
  state.runner = test_runner("/work/app");
  state.vm = true;  // the runner restores the files all the same
  // The comparison is exact, so case and a trailing blank matter. An empty argument is refused
  // too, unlike std::nullopt, which means that none was given.
  for (std::string_view bad : {"Keep", "OVERWRITE", "", "keep "})
    EXPECT_EQ(std::get<std::string>(undo_request(state, true, bad)),
              "keep 또는 overwrite 만 붙일 수 있습니다")
        << bad;
  const auto request = std::get<UndoRequest>(undo_request(state, false, "overwrite"));
  EXPECT_EQ(request.namespace_id, 8u);
  EXPECT_EQ(request.conversation_id, 21u);
  EXPECT_EQ(request.runner, state.runner);
  EXPECT_EQ(request.choice, orvo::chat::UndoChoice::Overwrite);
  EXPECT_FALSE(request.undo);
  // Without an argument the choice stays empty; neither keep nor overwrite is filled in as a
  // default.
  EXPECT_EQ(std::get<UndoRequest>(undo_request(state, true, std::nullopt)).choice, std::nullopt);
}

TEST_F(Changes, UndoCommandReportsThroughItsWorker) {
  open_conversation();
  run_slash_command(state, "/undo keep extra words");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::UndoDone>(e)) << "a third word is ignored";
  run_slash_command(state, "/undo Keep");
  EXPECT_EQ(state.notice, "keep 또는 overwrite 만 붙일 수 있습니다");
  EXPECT_TRUE(nothing_posted());
}

TEST_F(Changes, DiffTakesTheTrimmedRestAndTheRunnerOnlyForLocalWork) {
  EXPECT_EQ(std::get<std::string>(diff_request(state, "")), "변경 내용을 볼 대화가 없습니다");
  open_conversation();
  state.runner = test_runner("/work/app");
  // Only the outer blanks go; the one inside "src/a b.txt" is part of the file name.
  auto local = std::get<DiffRequest>(diff_request(state, "  src/a b.txt \t"));
  EXPECT_EQ(local.file, "src/a b.txt");
  EXPECT_EQ(local.runner, state.runner);
  state.vm = true;
  auto remote_only = std::get<DiffRequest>(diff_request(state, ""));
  EXPECT_EQ(remote_only.file, "");
  EXPECT_EQ(remote_only.runner, nullptr) << "the server alone answers in its environment";

  run_slash_command(state, "/diff src/a.txt   ");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::Notice>(e)) << "a failure is a bare error notice";
  EXPECT_EQ(std::get<ev::Notice>(e).level, kNoticeError);
}

TEST_F(Changes, FilesPickerNewestFirstWithKeysThatNameTheFile) {
  run_slash_command(state, "/files");
  EXPECT_EQ(state.notice, "이 대화에서 생성한 파일이 없습니다.");
  EXPECT_EQ(state.notice_level, kNoticePlain);

  add_turn(R"({"files":[{"id":3,"name":"C.csv","size":10}]})");
  add_turn(R"({"files":[{"id":4,"name":"A\u202e.txt","size":1},{"id":5,"name":"B","size":2048}],
               "blocks":[{"type":"view","handover":5,"view_id":7}]})");
  // "notanumber" fails parse_count, so the alias /save opens the picker instead of reporting an
  // error.
  run_slash_command(state, "/save notanumber");
  const Picker* p = std::get_if<Picker>(&state.overlay);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->title, "생성한 파일 다운로드 (현재 폴더로)");
  EXPECT_EQ(p->kind, PickerKind::File);
  using namespace std::string_literals;
  // Each key is the id, a NUL and the raw name, and the s suffix keeps the literal from ending at
  // that NUL. The handover block with view_id 7 gets the negative id -7. U+202E is escaped in the
  // label but kept as it is in the key. Later turns come first, and so do later files within a
  // turn.
  const std::vector<PickerRow> rows{
      {"인수인계-지도-7.md", "인수인계 지도 Markdown", "", "-7\0인수인계-지도-7.md"s, false},
      {"B", "2048바이트", "", "5\0B"s, false},
      {"A\\u{202E}.txt", "1바이트", "", "4\0A\u202e.txt"s, false},
      {"C.csv", "10바이트", "", "3\0C.csv"s, false},
  };
  EXPECT_EQ(p->rows, rows);
}

TEST_F(Changes, DownloadNeedsAProjectAndReportsThroughItsWorker) {
  add_turn(R"({"files":[{"id":3,"name":"C.csv","size":10}]})");
  // Number 1 passes the range check of the list, so it is the unset namespace_id that stops the
  // download.
  run_slash_command(state, "/files 1");
  EXPECT_TRUE(nothing_posted()) << "no project: nothing happens";
  state.namespace_id = 8;
  run_slash_command(state, "/files 1");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::Notice>(e));
  EXPECT_TRUE(std::get<ev::Notice>(e).text.starts_with("다운로드하지 못했습니다: "))
      << std::get<ev::Notice>(e).text;
}

}  // namespace
}  // namespace tui
