/*
 * Checks the converters that turn a request's outcome into an event, by passing them made-up
 * results and errors. No client, worker or channel takes part, so the texts, levels and optional
 * fields are tested alone.
 */
#include "tui/work/command_workers.h"

#include <gtest/gtest.h>

#include "tui/state/turn.h"

namespace tui {
namespace {

// The context goes in front of the cause, so the expected texts below read prefix, then context,
// then cause, joined by ": ".
const Error kFailure = Error("연결이 끊겼습니다").context("서버(http://s)에 연결하지 못했습니다");

TEST(CommandWorkerMessages, DownloadsAndListsSayWhatHappened) {
  struct Case {
    ev::Notice got;
    std::string text;
    uint8_t level;
  };
  // The levels are written as plain numbers, so a changed notice constant shows up here as a
  // failure.
  const Case cases[] = {
      {download_notice(orvo::chat::Saved{false, "/work/app/보고서.pdf"}),
       "다운로드했습니다: /work/app/보고서.pdf", 2},
      {download_notice(orvo::chat::Saved{true, ""}),
       "이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다.", 1},
      {download_notice(fail(kFailure)),
       "다운로드하지 못했습니다: 서버(http://s)에 연결하지 못했습니다: 연결이 끊겼습니다", 1},
      {list_notice(std::vector<std::string>{"예약 1", "예약 2"}), "예약 1\n예약 2", 0},
      {list_notice(fail(kFailure)),
       "불러오지 못했습니다: 서버(http://s)에 연결하지 못했습니다: 연결이 끊겼습니다", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.text, c.text);
    EXPECT_EQ(c.got.level, c.level) << c.text;
  }
}

TEST(CommandWorkerMessages, DiffFailureIsTheBareErrorText) {
  UiEvent ok = diff_event(std::vector<std::string>{"a.txt | 2 +-"});
  // std::get throws when the event holds another type, so these lines check the kind of event as
  // well as its content.
  EXPECT_EQ(std::get<ev::TextBlock>(ok).lines, std::vector<std::string>{"a.txt | 2 +-"});
  UiEvent bad = diff_event(fail(Error("그런 파일의 변경이 없습니다")));
  EXPECT_EQ(std::get<ev::Notice>(bad).text, "그런 파일의 변경이 없습니다");
  EXPECT_EQ(std::get<ev::Notice>(bad).level, kNoticeError);
}

TEST(CommandWorkerMessages, UndoGivesTheRequestBackForTheInput) {
  ev::UndoDone done = undo_done(21, orvo::chat::UndoOutcome{"되돌렸습니다", "테스트 고쳐줘"});
  ASSERT_TRUE(done.result);
  EXPECT_EQ(done.result->conversation_id, 21u);
  EXPECT_EQ(done.result->input_text, "테스트 고쳐줘");
  EXPECT_EQ(done.result->message, "되돌렸습니다");
  // An outcome with an empty request must leave the input text unset, not set to an empty string.
  EXPECT_EQ(undo_done(21, orvo::chat::UndoOutcome{"취소했습니다", ""}).result->input_text,
            std::nullopt);
  EXPECT_EQ(undo_done(21, fail(Error("진행 중"))).result.error(), "진행 중");
}

}  // namespace
}  // namespace tui
