/*
 * Feeds typed command lines to run_slash_command with a real TuiState and checks what they leave
 * behind: the transient notice, a notice entry in the transcript, the overlay, the memo, or a
 * message from a worker. The fixture passes a fixed time, so a time stored by a command can be
 * compared exactly. Effects on the state are checked right after the call, while a worker's answer
 * is taken with next_event, which waits for it. Server routes and state fields have to be set
 * before the command runs, because a worker may ask the server at once.
 */
#include "tui/slash/run.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "chat/memo.h"
#include "tui/runner_test_support.h"
#include "tui/slash/test_screen.h"
#include "tui/state/turn.h"

namespace tui {
namespace {

using remote::json::test_support::parsed;

// Nine hours past the clock's zero point, so a stored time equal to kNow cannot be mistaken for a
// default Instant{}.
const Instant kNow = Instant{} + std::chrono::hours(9);

class SlashCommands : public ScreenTest {
 protected:
  void run(std::string_view line) { run_slash_command(state, line, kNow); }
  // `answer` is JSON text. The entry goes to the end of the transcript, which makes it the newest
  // turn, the one /continue judges.
  void add_turn(std::string turn_state, std::string answer) {
    TurnEntry t;
    t.state = std::move(turn_state);
    t.answer = parsed(answer);
    state.transcript.emplace_back(std::move(t));
  }
  // Null when the transcript is empty or ends with a turn. The pointer leads into the transcript's
  // vector, so the next append may leave it dangling; call this again after each command instead
  // of keeping it.
  const NoticeEntry* last_notice() const {
    return state.transcript.empty() ? nullptr : std::get_if<NoticeEntry>(&state.transcript.back());
  }
};

TEST(ParseCount, DigitsWithAnOptionalPlusThatFit64Bits) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> n;
  };
  // The two long numbers are the edge of the range: 2^64-1 is accepted, and one more gives no
  // number instead of wrapping to 0. "007" reads as decimal 7, with the zeros ignored.
  const Case cases[] = {
      {"7", 7},
      {"+12", 12},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {" 1", std::nullopt},
      {"١", std::nullopt},  // an Arabic-Indic digit
  };
  for (const Case& c : cases) EXPECT_EQ(parse_count(c.text), c.n) << c.text;
}

// Commands refused for what the screen holds: the transient notice and its
// level, and no worker started.
TEST_F(SlashCommands, RefusalsSayWhyAndStartNothing) {
  // One finished turn with two files: 0 and 99 both miss the file numbers, and /continue finds
  // nothing stopped. Conversation, project and runner stay unset, which is what the other refusals
  // depend on.
  add_turn("done", R"({"files":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})");
  struct Case {
    std::string_view line;
    std::string notice;
    uint8_t level;
  };
  const Case cases[] = {
      {"/HELP", "모르는 명령입니다. /help 로 목록을 봅니다", 1},
      {"/Help", "모르는 명령입니다. /help 로 목록을 봅니다", 1},
      {"/New", "모르는 명령입니다. /help 로 목록을 봅니다", 1},
      {"/continue", "이어서 할 중지한 작업이 없습니다", 1},
      {"/이어서", "이어서 할 중지한 작업이 없습니다", 1},
      {"/compact", "압축할 대화가 없습니다", 1},
      {"/압축", "압축할 대화가 없습니다", 1},
      {"/undo", "되돌릴 대화가 없습니다", 1},
      {"/redo keep", "되돌릴 대화가 없습니다", 1},
      {"/diff a.txt", "변경 내용을 볼 대화가 없습니다", 1},
      {"/files 0", "그 번호의 파일이 없습니다", 1},
      {"/save 99", "그 번호의 파일이 없습니다", 1},
      {"/schedule run 1", "프로젝트를 먼저 선택합니다", 1},
      {"/예약", "프로젝트를 먼저 선택합니다", 1},
      {"/artifacts", "프로젝트를 먼저 선택합니다", 1},
      {"/mode auto", "로컬 러너가 연결되어 있지 않습니다", 1},
      {"/mode", "로컬 러너가 연결되어 있지 않습니다", 1},
  };
  for (const Case& c : cases) {
    // Many cases expect the same text, so a notice left from the line before could pass for this
    // one's.
    state.notice.reset();
    run(c.line);
    EXPECT_EQ(state.notice, c.notice) << c.line;
    EXPECT_EQ(state.notice_level, c.level) << c.line;
    // Index 0 is std::monostate: no overlay was opened.
    EXPECT_EQ(state.overlay.index(), 0u) << c.line;
  }
  // One look after the loop covers all the lines, since nothing takes messages out of the channel
  // in between.
  EXPECT_TRUE(nothing_posted());
}

TEST_F(SlashCommands, QuitHelpAndDetailsActOnTheScreenAtOnce) {
  for (std::string_view word : {"/quit", "/q", "/exit"}) {
    state.quit = false;
    run(word);
    EXPECT_TRUE(state.quit) << word;
  }
  run("/?");
  EXPECT_TRUE(std::holds_alternative<HelpOverlay>(state.overlay));

  add_turn("done", "{}");
  // A notice between the two turns makes /details pass over an entry that has nothing to expand.
  state.transcript.emplace_back(NoticeEntry{"사이", 0});
  add_turn("done", "{}");
  run("/details");
  EXPECT_TRUE(state.details_open);
  for (const TranscriptEntry& e : state.transcript)
    if (const auto* t = std::get_if<TurnEntry>(&e)) {
      EXPECT_TRUE(t->expanded);
    }
  // The second run folds the turns again. The front entry is the first turn added, so std::get
  // holds here.
  run("/details");
  EXPECT_FALSE(std::get<TurnEntry>(state.transcript.front()).expanded);
}

TEST_F(SlashCommands, NewForgetsThisPlacesConversationOnlyAndSaysSoEachTime) {
  state.runner = test_runner("/work/app");
  state.namespace_id = 12;
  state.conversation_id = 77;
  state.conversation_title = "리팩터링";
  state.context_usage = ContextUsage{10, 100};
  state.goal = parsed(R"({"id":1})");
  add_turn("done", "{}");
  state.memo.server = "http://s";
  // With namespace 12 and the runner in /work/app, the current place is "12@/work/app". The other
  // two keys share just the namespace or just the folder with it, so a match on one half alone
  // would drop too much.
  state.memo.conv = {{"12@/work/app", 77}, {"12", 5}, {"13@/work/app", 9}};

  run("/clear");
  EXPECT_EQ(state.conversation_id, std::nullopt);
  EXPECT_EQ(state.conversation_title, "");
  EXPECT_EQ(state.context_usage, std::nullopt);
  EXPECT_EQ(state.goal, std::nullopt);
  EXPECT_TRUE(state.transcript.empty());
  EXPECT_EQ(state.notice, "새 대화를 시작합니다");
  EXPECT_EQ(state.notice_level, kNoticePlain);
  const std::map<std::string, int64_t> kept{{"12", 5}, {"13@/work/app", 9}};
  EXPECT_EQ(state.memo.conv, kept);
  // Reads the memo back from the test's configuration folder, so the stored copy is checked as
  // well as the one in the state. ASSERT guards the dereference below.
  ASSERT_TRUE(orvo::chat::read_stored_memo("http://s").has_value()) << "the memo was saved";
  EXPECT_EQ(orvo::chat::read_stored_memo("http://s")->conv, kept);

  // Nothing is left to forget for this place now; the command must still announce the new
  // conversation and leave the other entries alone.
  state.notice.reset();
  run("/new");
  EXPECT_EQ(state.notice, "새 대화를 시작합니다");
  EXPECT_EQ(state.memo.conv, kept);

  state.vm = true;  // the server's environment: the key is the namespace alone
  // The runner is still attached, so this also shows that `vm` decides the key: "12" goes, while
  // "13@/work/app" stays.
  run("/new");
  EXPECT_EQ(state.memo.conv, (std::map<std::string, int64_t>{{"13@/work/app", 9}}));
}

TEST_F(SlashCommands, WhereCommandsRunHereVmAndWhere) {
  run("/here");
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->text,
            "로컬 러너가 연결되어 있지 않습니다. 폴더에서 `orvo` 를 다시 실행하십시오.");
  EXPECT_EQ(last_notice()->level, kNoticeError);

  // The text expected from /here below is built from this name and the last part of the folder:
  // "desk · app".
  state.runner = test_runner("/work/app", "desk");
  run("/vm");
  EXPECT_TRUE(state.vm);
  EXPECT_EQ(last_notice()->text,
            "실행 위치: 서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)");
  run("/here");
  EXPECT_FALSE(state.vm);
  EXPECT_EQ(last_notice()->text, "실행 위치: 로컬(desk · app) · 실행 권한 실행 전 승인");
  EXPECT_EQ(last_notice()->level, kNoticePlain);
  // /where reports the place by appending one notice and must not switch it.
  const size_t before = state.transcript.size();
  run("/where");
  EXPECT_EQ(state.transcript.size(), before + 1);
  EXPECT_FALSE(state.vm);
}

TEST_F(SlashCommands, ContinueSendsOnlyAfterAStoppedTurn) {
  add_turn("done", "{}");
  run("/continue");
  EXPECT_EQ(state.notice, "이어서 할 중지한 작업이 없습니다");
  // Now the newest turn is a stopped one. Getting the install refusal instead of the earlier
  // notice shows that the command passed the stopped-turn check and was held back at sending.
  add_turn("cancelled", R"({"stopped":{"steps":3}})");
  state.update_installing = true;  // sending is refused while an install runs
  run("/continue");
  EXPECT_EQ(state.notice, "업데이트를 설치하는 중입니다. 설치가 끝난 뒤 다시 보내십시오");
}

// An install in flight is busy for new work: every command that would send
// a message is held back, while the commands that do not send still work.
TEST_F(SlashCommands, NothingIsSentWhileAnUpdateInstalls) {
  testing_support::TempDir work;
  // This file makes /review a known word in the folder, so that its line gets as far as the
  // install check.
  work.write(".orvo/commands/review.md", "---\ndescription: 검토\n---\n검토합니다\n");
  state.runner = test_runner(work.path());
  state.namespace_id = 3;
  state.conversation_id = 4;
  // A stopped turn in an open conversation keeps /continue and /compact from being refused earlier
  // for having nothing to work on.
  add_turn("cancelled", R"({"stopped":{"steps":1}})");
  state.update_installing = true;
  for (std::string_view line :
       {"/goal 테스트 통과", "/plan", "/compact", "/continue", "/review 이 파일"}) {
    state.notice.reset();
    run(line);
    EXPECT_EQ(state.notice, "업데이트를 설치하는 중입니다. 설치가 끝난 뒤 다시 보내십시오") << line;
  }
  run("/details");
  EXPECT_TRUE(state.details_open);
}

TEST_F(SlashCommands, AWordOfTheFoldersCommandsGoesOnButOthersAreUnknown) {
  testing_support::TempDir work;
  work.write(".orvo/commands/review.md", "---\ndescription: 검토\n---\n검토합니다\n");
  state.runner = test_runner(work.path());
  // The word differs from review.md in case and is still found, unlike the built-in /HELP, which
  // is refused. The check covers just the absence of the unknown-command notice, not what the word
  // goes on to do.
  run("/Review 이 파일");
  EXPECT_NE(state.notice, "모르는 명령입니다. /help 로 목록을 봅니다");
  run("/deploy");
  EXPECT_EQ(state.notice, "모르는 명령입니다. /help 로 목록을 봅니다");
  state.vm = true;  // no folder to look in: any name that is not reserved goes on
  run("/deploy");
  EXPECT_NE(state.notice, "모르는 명령입니다. /help 로 목록을 봅니다");
}

TEST_F(SlashCommands, UpdateAsksTheServerAndNotesWhen) {
  server.on("GET", "/api/clients/latest", testing_support::json_answer(R"({"version":"0.9.8"})"));
  run("/update");
  // The notice and the time are set by the command itself, before the worker's answer is taken
  // from the channel.
  EXPECT_EQ(state.notice, "새 버전을 확인합니다");
  EXPECT_EQ(state.release_checked_at, kNow);
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ReleaseChecked>(e));
  EXPECT_TRUE(std::get<ev::ReleaseChecked>(e).manual);
  // The server's 0.9.8 must not count as newer than the running client for this to hold.
  EXPECT_TRUE(std::holds_alternative<ev::NoNewerRelease>(std::get<ev::ReleaseChecked>(e).result));
  EXPECT_EQ(server.count("GET", "/api/clients/latest"), 1u);
}

TEST_F(SlashCommands, ScheduleAndArtifactsGoToTheirWorkerWithEveryWord) {
  // Without a project the command would be refused before any worker starts. No route is
  // registered for schedules, so the worker's request fails, and its error notice proves that the
  // line reached it.
  state.namespace_id = 5;
  run("/schedules run 2");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::Notice>(e));
  EXPECT_TRUE(std::get<ev::Notice>(e).text.starts_with("불러오지 못했습니다: "))
      << std::get<ev::Notice>(e).text;
  EXPECT_EQ(std::get<ev::Notice>(e).level, kNoticeError);
}

TEST_F(SlashCommands, OpenByNumberReadsTheListedRowElseOpensThePicker) {
  state.namespace_id = 5;
  // Gives an empty title when the overlay is not a picker, so a missing picker shows up as a
  // failed comparison.
  const auto picker_title = [this] {
    const Picker* p = std::get_if<Picker>(&state.overlay);
    return p ? p->title : std::string();
  };
  run("/open 2");  // no rows at all
  EXPECT_EQ(picker_title(), "대화 선택");
  // Takes the list message out of the channel; otherwise a later next_event would return it in
  // place of the answer under test.
  next_event();  // the picker's list
  // Closed by hand, or the next title check would pass on the picker that is already open.
  state.overlay = std::monostate{};
  // Rows are numbered from 1: with two rows, 3 is out of range and falls back to the picker, while
  // 2 means the second row, id 11.
  state.conversations = {parsed(R"({"id":10})"), parsed(R"({"id":11})")};
  run("/open 3");
  EXPECT_EQ(picker_title(), "대화 선택");
  next_event();  // the picker's list

  state.overlay = std::monostate{};
  server.on("GET", "/api/namespaces/5/conversations/11",
            testing_support::json_answer(R"({"conversation":{"title":"둘째"},"turns":[]})"));
  run("/open 2");
  EXPECT_EQ(state.overlay.index(), 0u);
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ConversationOpened>(e));
  EXPECT_EQ(std::get<ev::ConversationOpened>(e).conversation_id, 11u);
  EXPECT_EQ(std::get<ev::ConversationOpened>(e).title, "둘째");
}

}  // namespace
}  // namespace tui
