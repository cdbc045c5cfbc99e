/*
 * Feeds hand-built events to the notice and card handlers and checks three places where their
 * effects show: the transcript, the status notice in the state, and the events posted back. The
 * fixture gives the state the sending end of a real channel and keeps the receiving end, so
 * follow-up events are inspected rather than carried out. Some tests go through
 * handle_notice_card_event, others call one handler directly with a fixed time. State carries over
 * within a test, so the order of its steps matters: an event left unread would be met by the next
 * posted().
 */
#include "tui/events/notice_events.h"

#include <gtest/gtest.h>

#include "testing/process.h"
#include "testing/scoped_env.h"
#include "tui/input/input.h"
#include "tui/state/turn.h"
#include "update/update.h"

namespace tui {
namespace {

using std::chrono::seconds;
// One hour past the clock's epoch, so it is later than a default-constructed Instant and the same
// on every run.
const Instant kT0 = Instant{} + std::chrono::hours(1);

class NoticeEvents : public testing::Test {
 protected:
  // The state gets a copy of the sender; channel_ keeps its own, so the channel outlives any reset
  // of the state's copy.
  NoticeEvents() : channel_(event_channel()) { state.events_tx = channel_.first; }

  // Takes the next waiting event off the channel without blocking, and gives nullopt when none
  // waits. An event that another thread posts later needs recv_for instead.
  std::optional<UiEvent> posted() { return channel_.second.try_recv(); }
  // Null when the transcript is empty or its last entry is of another kind, for instance the turn
  // added by follow_a_turn.
  const NoticeEntry* last_notice() const {
    return state.transcript.empty() ? nullptr : std::get_if<NoticeEntry>(&state.transcript.back());
  }
  // The handler takes a mutable reference, hence the by-value parameter. A failed ASSERT_TRUE here
  // leaves only this helper; the calling test goes on.
  void apply(UiEvent e) { ASSERT_TRUE(handle_notice_card_event(state, e)); }
  // Puts the state in the condition the handlers see as following a turn: a stop flag is set and a
  // running turn is the last entry. Resetting turn_stop alone is enough to make the screen idle
  // again.
  void follow_a_turn() {
    state.turn_stop = std::make_shared<std::atomic<bool>>(false);
    TurnEntry turn;
    turn.text = "일";
    turn.state = "running";
    state.transcript.emplace_back(std::move(turn));
  }

  std::pair<EventSender, EventReceiver> channel_;
  TuiState state;
};

// The same kind of event goes to two places: without a turn it becomes a prefixed notice, and with
// one it becomes a step carrying the bare text. The "(3번째)" at the end shows that the unreachable
// mark depends on how the line begins, not on the whole line.
TEST_F(NoticeEvents, RunnerLinesMarkTheServerAndGoWhereTheTurnIs) {
  apply(ev::RunnerLine{"서버에 닿지 않습니다 (3번째)"});
  EXPECT_TRUE(state.server_unreachable);
  ASSERT_TRUE(last_notice());
  EXPECT_EQ(last_notice()->text, "[로컬] 서버에 닿지 않습니다 (3번째)");

  follow_a_turn();
  apply(ev::RunnerLine{"서버에 다시 닿았습니다"});
  EXPECT_FALSE(state.server_unreachable);
  const auto& turn = std::get<TurnEntry>(state.transcript.back());
  EXPECT_EQ(turn.steps, (std::vector<Step>{{"", "서버에 다시 닿았습니다", false, false, true}}));
}

// Builds the outcome of an answered card; follow keeps its default, and the test that needs it
// sets it afterwards.
ev::Answered answered(std::string line, std::optional<std::string> next, bool refused = false) {
  ev::Answered a;
  a.line = std::move(line);
  a.next_message = std::move(next);
  a.count_on_turn = refused;
  return a;
}

// Covers both fates of the message held back while a card waited: sent at once when no turn runs,
// kept in deferred_message when one does.
TEST_F(NoticeEvents, AnsweredSendsTheHeldMessageAndCountsTheRefusal) {
  apply(answered("질문에 응답했습니다: a", "다음"));
  // The order is part of the check: the submit is posted before the line that reports the answer.
  auto submit = posted();
  ASSERT_TRUE(submit);
  EXPECT_EQ(std::get<ev::SubmitQueued>(*submit).text, "다음");
  EXPECT_EQ(std::get<ev::RunnerLine>(*posted()).line, "질문에 응답했습니다: a");
  EXPECT_FALSE(posted()) << "no turn to follow";

  follow_a_turn();
  apply(answered("승인 요청에 응답했습니다 거절", "나중", true));
  EXPECT_EQ(state.deferred_message, "나중") << "held while the turn runs";
  EXPECT_EQ(std::get<TurnEntry>(state.transcript.back()).refusals, 1u);
  // The first event read here is already the line, so no submit was posted ahead of it while the
  // turn runs.
  EXPECT_TRUE(std::holds_alternative<ev::RunnerLine>(*posted()));

  ev::Answered follow = answered("응답 없음", std::nullopt);
  follow.follow = true;
  apply(std::move(follow));
  // The text to follow is normally cut from the line after ": "; with no such separator it falls
  // back to "범위". std::get throws if another event comes first.
  EXPECT_EQ(std::get<ev::FollowTurn>(*posted()).text, "범위") << "a line without \": \"";
}

// The bare reason is kept in runner_lost, while the transcript gets it wrapped in a sentence. Mode
// changes are read from the status notice instead, with the level telling success from failure.
TEST_F(NoticeEvents, RunnerStopAndModeChanges) {
  apply(ev::RunnerStopped{"연결이 끊김"});
  EXPECT_EQ(state.runner_lost, "연결이 끊김");
  EXPECT_EQ(last_notice()->level, kNoticeError);
  EXPECT_TRUE(last_notice()->text.starts_with("로컬 러너가 멈췄습니다: 연결이 끊김. "));

  on_mode_changed(state, ev::ModeChanged{remote::Mode::Allowlist}, kT0);
  EXPECT_EQ(state.notice, "실행 권한: 허용 목록 자동 실행");
  EXPECT_EQ(state.notice_level, kNoticeSuccess);
  on_mode_changed(state, ev::ModeChanged{std::unexpected(std::string("거부"))}, kT0);
  EXPECT_EQ(state.notice, "실행 권한을 바꾸지 못했습니다: 거부");
  EXPECT_EQ(state.notice_level, kNoticeError);
}

// The file name and size reappear in the expected download line, so a change here must be made
// there too.
remote::wire::Release release(std::string version) {
  remote::wire::Release r;
  r.version = std::move(version);
  r.file = "orvo-linux.tar.gz";
  r.size = 12345;
  return r;
}

// Walks one state through automatic checks, then requested ones, then a request during a turn,
// then one when idle. The second field of ReleaseChecked tells whether the user asked.
TEST_F(NoticeEvents, ReleaseChecksAnnounceOnceAndInstallWhenIdle) {
  testing_support::TempDir config;
  // Declared after the directory, so it is destroyed first and the variable no longer names the
  // directory when that goes away.
  testing_support::ScopedEnv env({{"ORVO_CONFIG_DIR", config.path()}});
  state.server = "https://orvo.example";

  on_release_checked(state, ev::ReleaseChecked{std::string("끊김"), false}, kT0);
  on_release_checked(state, ev::ReleaseChecked{ev::NoNewerRelease{}, false}, kT0);
  EXPECT_TRUE(state.transcript.empty());
  EXPECT_FALSE(state.notice) << "automatic checks say nothing but a new version";

  on_release_checked(state, ev::ReleaseChecked{release("1.0.0"), false}, kT0);
  on_release_checked(state, ev::ReleaseChecked{release("1.0.0"), false}, kT0);
  ASSERT_EQ(state.transcript.size(), 1u) << "one announcement per version";
  EXPECT_TRUE(
      last_notice()->text.starts_with("새 버전(1.0.0)이 있습니다. 현재 버전은 0.9.8입니다.\n"));
  EXPECT_NE(last_notice()->text.find("다운로드 페이지: https://orvo.example/site/download"),
            std::string::npos);
  EXPECT_EQ(state.pending_release->version, "1.0.0");

  // Once the user asked, both outcomes that were silent above are told: "up to date" as the status
  // notice, the error as a transcript notice.
  on_release_checked(state, ev::ReleaseChecked{ev::NoNewerRelease{}, true}, kT0);
  EXPECT_EQ(state.notice, "지금 버전이 최신입니다. (0.9.8)");
  on_release_checked(state, ev::ReleaseChecked{std::string("끊김"), true}, kT0);
  EXPECT_EQ(last_notice()->text, "업데이트를 확인하지 못했습니다: 끊김");

  // A followed turn makes the screen busy, so the release is only marked as pending and the notice
  // names the work it waits for.
  follow_a_turn();
  on_release_checked(state, ev::ReleaseChecked{release("1.1.0"), true}, kT0);
  EXPECT_TRUE(state.update_pending);
  EXPECT_EQ(last_notice()->text,
            "새 버전(1.1.0)으로 업데이트합니다. 진행 중인 작업(이 대화의 작업)이 끝나면 바꿉니다.");

  // Makes the screen idle and empties the transcript, so that the count of two below covers this
  // request alone. update_pending is still true from the step before and must be cleared by the
  // install that starts.
  state.turn_stop.reset();
  state.transcript.clear();
  on_release_checked(state, ev::ReleaseChecked{release("1.2.0"), true}, kT0);
  EXPECT_FALSE(state.update_pending);
  ASSERT_EQ(state.transcript.size(), 2u);
  EXPECT_EQ(last_notice()->text, "다운로드 중: orvo-linux.tar.gz (12345 바이트)");
  // The result arrives from work running beside the test, so this waits up to 60 seconds where
  // posted() would find the channel empty.
  std::optional<UiEvent> done = channel_.second.recv_for(std::chrono::seconds(60));
  ASSERT_TRUE(done);
  EXPECT_TRUE(std::get<ev::UpdateInstalled>(*done).failed)
      << "the install is not in this build and says so";
}

// The string in UpdateInstalled is the error when the flag is true and the new version when it is
// false. The failure comes first, since quit can be seen to stay false only before the success
// sets it.
TEST_F(NoticeEvents, InstalledUpdateEndsTheScreen) {
  on_update_installed(state, ev::UpdateInstalled{true, "디스크 가득"});
  EXPECT_EQ(last_notice()->text, "업데이트하지 못했습니다: 디스크 가득 지금 버전을 그대로 씁니다.");
  EXPECT_FALSE(state.quit);
  on_update_installed(state, ev::UpdateInstalled{false, "1.2.0"});
  EXPECT_EQ(last_notice()->text, "새 버전(1.2.0)으로 바꿨습니다. 새 버전으로 다시 시작합니다.");
  EXPECT_EQ(last_notice()->level, kNoticeSuccess);
  EXPECT_TRUE(state.quit);
  // The mark is read without the state, so it is not undone when the fixture is destroyed.
  EXPECT_TRUE(orvo::update::was_installed());
}

// Two conditions are told apart: whether the input is empty decides if the text is put back, and
// whether the ids match decides if the conversation is read again. Conversation 8 is shown, so
// undoing in 8 posts an event and undoing in 9 does not.
TEST_F(NoticeEvents, UndoFillsOnlyAnEmptyInput) {
  state.namespace_id = 1;
  state.conversation_id = 8;
  on_undo_done(state, ev::UndoDone{ev::UndoSuccess{8, "되돌린 글", "되돌렸습니다"}}, kT0);
  EXPECT_EQ(input::text(state.input), "되돌린 글");
  EXPECT_EQ(state.notice, "되돌렸습니다");
  EXPECT_EQ(state.notice_level, kNoticeSuccess);
  EXPECT_TRUE(posted()) << "the shown conversation is read again";

  input::set_text(state.input, "쓰는 중");
  on_undo_done(state, ev::UndoDone{ev::UndoSuccess{9, "다른 글", "됨"}}, kT0);
  EXPECT_EQ(input::text(state.input), "쓰는 중");
  EXPECT_FALSE(posted()) << "another conversation is not read";

  on_undo_done(state, ev::UndoDone{std::unexpected(std::string("실패"))}, kT0);
  EXPECT_EQ(last_notice()->text, "실패");
  EXPECT_EQ(last_notice()->level, kNoticeError);
}

// A scroll of 5 must drop to 0, which brings the new block into view. CancelSent belongs to
// another handler, so the answer is false and the caller can pass it on.
TEST_F(NoticeEvents, BlocksAndOtherEvents) {
  state.scroll = 5;
  apply(ev::TextBlock{{"a", "b"}});
  EXPECT_EQ(std::get<BlockEntry>(state.transcript.back()).lines,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state.scroll, 0u);
  UiEvent other = ev::CancelSent{};
  EXPECT_FALSE(handle_notice_card_event(state, other));
}

}  // namespace
}  // namespace tui
