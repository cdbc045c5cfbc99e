/*
 * Checks how turn events change the transcript, the cards, the input and the events posted next. A
 * test usually adds a turn with add_turn, marks the screen busy with follow(), sends an event
 * through handle_event, and reads the state back. Because held messages are released as posted
 * events and not carried out by the handler, their order is checked through posted(). Some tests
 * call handle_turn_actions directly, to control whose answer it sees and how often.
 */
#include "tui/events/turn_events.h"

#include <gtest/gtest.h>

#include "chat/memo.h"
#include "tui/cards/card.h"
#include "tui/events/handle_event.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"
#include "tui/work/test_screen.h"

namespace tui {
namespace {

using remote::json::Value;
using test::parse;

// follow() and finish() are the two ends of a followed turn: the first makes state.busy() true,
// and the event sent by the second makes it false again.
class TurnEvents : public test::ScreenTest {
 protected:
  // Searches from the newest entry back and gives null without a notice, which the tests also use
  // to show that no hint appeared.
  const NoticeEntry* last_notice() const {
    for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
      if (const auto* n = std::get_if<NoticeEntry>(&*it)) return n;
    }
    return nullptr;
  }
  // The stop flag alone makes the screen busy. No worker stands behind it, so a test ends the turn
  // itself, by an event or by resetting the flag.
  void follow() { state.turn_stop = std::make_shared<std::atomic<bool>>(false); }
  // The elapsed time is fixed at three seconds, which the test of a finished turn compares. The
  // state argument is the event's own and is not read from the JSON.
  void finish(std::string_view turn_json, std::string turn_state = "done") {
    handle_event(
        state, ev::TurnFinished{std::move(turn_state), std::chrono::seconds(3), parse(turn_json)});
  }
};

// A turn that is sending, queued or running takes the events; one that is done or failed does not,
// and the events are dropped.
TEST_F(TurnEvents, RunEventsGoToTheActiveTurnOnly) {
  struct Case {
    std::string newest;
    bool appended;
  };
  for (const Case& c : {Case{"sending", true}, Case{"queued", true}, Case{"running", true},
                        Case{"done", false}, Case{"failed", false}}) {
    state.transcript.clear();
    add_turn(c.newest);
    // Stands after the turn, so the active turn is not simply the last entry: the search has to
    // pass over notices.
    state.transcript.emplace_back(NoticeEntry{"사이에 낀 알림"});  // skipped over
    handle_event(state, ev::ModelText{"답"});
    handle_event(state, ev::QueueWait{"앞 작업 대기"});
    handle_event(state, ev::CancelSent{});
    const TurnEntry& t = std::get<TurnEntry>(state.transcript.front());
    EXPECT_EQ(t.steps.size(), c.appended ? 1u : 0u) << c.newest;
    EXPECT_EQ(t.cancel_requested, c.appended) << c.newest;
    if (c.appended) {
      EXPECT_EQ(t.steps[0], (Step{"said", "답"}));
      EXPECT_EQ(t.wait_reason, "앞 작업 대기");
    }
  }
  // The last case left a "failed" turn and a notice, so this step finds no active turn, and the
  // count stays at those two entries.
  handle_event(state, ev::StepUpdate{Step{"read", "a.rs"}});
  EXPECT_EQ(state.transcript.size(), 2u) << "a dropped event leaves no notice";
}

// The wait reason is removed by the first step, not by the turn's state: the turn was added as
// "queued", and no TurnStarted is sent here.
TEST_F(TurnEvents, AStepEndsTheQueueWait) {
  add_turn("queued");
  handle_event(state, ev::QueueWait{"대기"});
  handle_event(state, ev::StepUpdate{Step{"read", "a.rs"}});
  const TurnEntry& t = std::get<TurnEntry>(state.transcript.back());
  EXPECT_EQ(t.wait_reason, std::nullopt);
  EXPECT_EQ(t.steps, (std::vector<Step>{{"read", "a.rs"}}));
}

// The text of the record ended by "done" must not return: the third event brings only "다시", and
// the new record holds just that.
TEST_F(TurnEvents, DoneProgressRemovesTheLiveRecordAndALaterOneStartsFresh) {
  add_turn("running");
  handle_event(state, ev::RunProgress{parse(R"({"step":1,"text":{"s":"쓰는 중"}})")});
  handle_event(state, ev::RunProgress{parse(R"({"done":true})")});
  EXPECT_EQ(std::get<TurnEntry>(state.transcript.back()).progress, std::nullopt);
  handle_event(state, ev::RunProgress{parse(R"({"text":{"s":"다시"}})")});
  ASSERT_TRUE(std::get<TurnEntry>(state.transcript.back()).progress);
  EXPECT_EQ(std::get<TurnEntry>(state.transcript.back()).progress->text, "다시");
}

// Both ids come from the event: conversation 55 goes to the state and the memo, and 9 to the turn
// that was still "sending". The memo key joins namespace and folder as "100@/home/kim/app".
TEST_F(TurnEvents, TurnStartedRemembersTheConversationOfThisPlace) {
  state.namespace_id = 100;
  state.runner = test_runner("/home/kim/app");
  add_turn("sending");
  handle_event(state, ev::TurnStarted{55, 9});
  EXPECT_EQ(state.conversation_id, 55u);
  const TurnEntry& t = std::get<TurnEntry>(state.transcript.back());
  EXPECT_EQ(t.id, 9u);
  EXPECT_EQ(t.state, "running");
  EXPECT_EQ(state.memo.conv.at("100@/home/kim/app"), 55);
  // Read back from storage rather than from the state, which shows that the handler saved the memo
  // and did not only change it in memory.
  const orvo::chat::Memo stored = orvo::chat::load_memo(state.memo.server);
  EXPECT_EQ(stored.conv.at("100@/home/kim/app"), 55) << "the memo was saved";
}

TEST_F(TurnEvents, ContinueHintByStateAndStopReason) {
  const std::string user_stop =
      "다른 지시를 입력하면 진행된 작업을 이어서 계속합니다 · 그대로 이어 가려면 /continue";
  const std::string cut_off =
      "그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 여기까지 한 작업을 "
      "이어받습니다";
  struct Case {
    std::string state;
    std::string turn;
    std::optional<std::string> hint;
  };
  // The reason in the answer outweighs the state: "cancelled" with a time limit gets the cut-off
  // text, and "cancelled" without a reason the user's. An empty "stopped" counts as no reason, so
  // that "failed" turn has no hint.
  const Case cases[] = {
      {"cancelled", R"({"answer":{}})", user_stop},
      {"done", R"({"answer":{}})", std::nullopt},
      {"cancelled", R"({"answer":{"stopped":{"reason":"time_limit"}}})", cut_off},
      {"failed", R"({"answer":{"stopped":{"interrupted":true}}})", cut_off},
      {"failed", R"({"answer":{"stopped":{}}})", std::nullopt},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that last_notice() cannot find the hint of the case before.
    state.transcript.clear();
    add_turn("running");
    follow();
    finish(c.turn, c.state);
    const NoticeEntry* n = last_notice();
    EXPECT_EQ(n ? std::optional(n->text) : std::nullopt, c.hint) << c.state << " " << c.turn;
  }
}

// The turn ends as "cancelled", which would normally give a hint, while both a deferred message
// and a queued turn wait. This shows that the hint is left out and that the two are posted in
// their fixed order.
TEST_F(TurnEvents, FinishedTurnTakesItsEndAndReleasesHeldMessagesInOrder) {
  state.namespace_id = 100;
  state.details_open = true;
  TurnEntry& t = add_turn("running", 9);
  t.progress = LiveProgress{.text = "쓰는 중"};
  follow();
  state.deferred_message = "이것도 해 줘";
  state.queued_text = "다음 질문";
  state.queued_conversation = 55;
  state.queued_turn = 10;
  // Two cards wait, one of kind "scope" and one without a kind; only the first may outlive the
  // turn.
  state.cards.push_back(new_card(true, 1, parse(R"({"kind":"scope","question":"범위?"})")));
  state.cards.push_back(new_card(true, 2, parse(R"({"question":"계속?"})")));

  finish(R"({"id":9,"created_by":"lee","state":"cancelled",
             "answer":{"summary":"끝","context":{"used":10,"window":100}}})",
         "cancelled");

  EXPECT_FALSE(state.busy());
  // The entry is looked up again and shows the event's data: the author "lee", the three seconds
  // from finish(), and expanded set because details_open was on.
  const TurnEntry& done = std::get<TurnEntry>(state.transcript.front());
  EXPECT_EQ(done.state, "cancelled");
  EXPECT_EQ(done.created_by, "lee");
  EXPECT_EQ(done.elapsed, std::chrono::seconds(3));
  EXPECT_EQ(done.progress, std::nullopt);
  EXPECT_TRUE(done.expanded);
  EXPECT_EQ(*done.answer, parse(R"({"summary":"끝","context":{"used":10,"window":100}})"));
  EXPECT_EQ(state.context_usage, (ContextUsage{10, 100}));
  ASSERT_EQ(state.cards.size(), 1u) << "only the scope card stays";
  EXPECT_EQ(state.cards.front().id, 1u);
  EXPECT_EQ(state.queued_text, std::nullopt);
  EXPECT_EQ(last_notice(), nullptr) << "no hint while a queued turn follows";

  // Exactly two events, so the deferred message was posted once, and the queued turn kept its text
  // and both ids.
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::SubmitQueued>(events[0]).text, "이것도 해 줘")
      << "the deferred message goes before the queued turn";
  const auto& next = std::get<ev::FollowTurn>(events[1]);
  EXPECT_EQ(next.text, "다음 질문");
  EXPECT_EQ(next.conversation_id, 55u);
  EXPECT_EQ(next.turn_id, 10u);
}

// What the user sent while waiting must not hang on the failed turn: the same two events go out,
// in the same order as after a finished one.
TEST_F(TurnEvents, AFailedTurnReleasesHeldMessagesAsAFinishedOneDoes) {
  add_turn("running");
  follow();
  state.deferred_message = "보류한 글";
  state.queued_text = "대기한 글";
  state.queued_conversation = 5;
  state.queued_turn = 6;
  handle_event(state, ev::TurnFailed{"서버가 오류로 답했습니다(응답 코드 500)"});

  EXPECT_FALSE(state.busy());
  const TurnEntry& t = std::get<TurnEntry>(state.transcript.front());
  EXPECT_EQ(t.state, "failed");
  // The delimiter j is needed because the JSON itself contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  const Value want = parse(
      R"j({"origin":"error","summary":"보내지 못했습니다.","notes":["서버가 오류로 답했습니다(응답 코드 500)"]})j");
  EXPECT_EQ(*t.answer, want);
  // The error is shown twice: as a note in the turn's answer above, and as the flashed notice
  // here.
  EXPECT_EQ(state.notice, "서버가 오류로 답했습니다(응답 코드 500)");
  EXPECT_EQ(state.notice_level, kNoticeError);
  EXPECT_EQ(state.deferred_message, std::nullopt);
  EXPECT_EQ(state.queued_text, std::nullopt);
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::SubmitQueued>(events[0]).text, "보류한 글");
  EXPECT_EQ(std::get<ev::FollowTurn>(events[1]).turn_id, 6u);
}

// Runs the same kind of event through both paths: while the flag from follow() is set the turn
// goes into the slot, and once it is reset the turn is followed.
TEST_F(TurnEvents, TurnsCreatedWhileBusyWaitAndOtherwiseAreFollowed) {
  state.namespace_id = 100;
  follow();
  state.queue_send_pending = true;
  handle_event(state, ev::TurnCreated{"두 번째\x1b[31m", 55, 10});
  EXPECT_FALSE(state.queue_send_pending);
  EXPECT_EQ(state.queued_text, "두 번째\x1b[31m");
  EXPECT_EQ(state.queued_turn, 10u);
  EXPECT_EQ(last_notice()->text, "대기 중(지금 답이 끝나면 바로 시작합니다): 두 번째\\u{001B}[31m");

  handle_event(state, ev::FollowTurn{"세 번째", 55, 11});
  EXPECT_EQ(state.queued_text, "세 번째") << "a later turn replaces the queued one";

  // Resetting the flag makes the screen idle without a TurnFinished, so the queued text is not
  // released and the next event finds an idle screen.
  state.turn_stop.reset();
  const size_t before = state.transcript.size();
  handle_event(state, ev::FollowTurn{"네 번째", 55, 12});
  // One entry more: the followed turn is added as "sending", with the event's text, and the screen
  // is busy again.
  ASSERT_EQ(state.transcript.size(), before + 1);
  const TurnEntry& shown = std::get<TurnEntry>(state.transcript.back());
  EXPECT_EQ(shown.text, "네 번째");
  EXPECT_EQ(shown.state, "sending");
  EXPECT_TRUE(state.busy()) << "idle: the existing turn is followed at once";
}

// The first failure finds an empty input and puts the text there. The second finds a draft and
// adds the text on a new line behind it.
TEST_F(TurnEvents, AFailedQueueSendGivesTheTextBack) {
  state.queue_send_pending = true;
  handle_event(state, ev::QueueSendFailed{"큐에 넣을 글", "연결이 끊겼습니다"});
  EXPECT_FALSE(state.queue_send_pending) << "the next send may queue again";
  EXPECT_EQ(input::text(state.input), "큐에 넣을 글");
  EXPECT_EQ(last_notice()->text, "보내지 못했습니다: 연결이 끊겼습니다");
  EXPECT_EQ(last_notice()->level, kNoticeError);

  input::set_text(state.input, "새로 쓰던 글");
  handle_event(state, ev::QueueSendFailed{"또 다른 글", "끊김"});
  EXPECT_EQ(input::text(state.input), "새로 쓰던 글\n또 다른 글") << "nothing typed is lost";
  // The second failure adds two notices, the error and then this one, so the last is about where
  // the text went.
  EXPECT_EQ(last_notice()->text, "보내지 못한 글을 입력 칸의 글 뒤에 붙였습니다.");
}

TEST_F(TurnEvents, PickCardsComeOnlyFromTheUsersOwnTurnsAndOnce) {
  state.namespace_id = 100;
  const std::string action =
      R"({"actions":[{"kind":"upload_consent","status":"card","message":"올릴까요?"}]})";
  TurnEntry other;
  // Not the user of the test screen, whose name is "kim", as the copy below shows.
  other.created_by = "lee";
  other.id = 3;
  other.answer = parse(action);
  handle_turn_actions(state, other);
  EXPECT_TRUE(state.cards.empty()) << "another user's consent is not ours to give";

  TurnEntry mine = other;
  mine.created_by = "kim";
  handle_turn_actions(state, mine);
  // The same turn and position lead to the same card id, so the second call adds nothing. This
  // matters because a refreshed turn has its actions handled again.
  handle_turn_actions(state, mine);
  ASSERT_EQ(state.cards.size(), 1u) << "a card already queued is not queued again";
  EXPECT_EQ(card_kind(state.cards.front()), "upload_consent");

  TurnEntry second = mine;
  // Only the turn's id differs, and that is enough for a separate card.
  second.id = 4;
  handle_turn_actions(state, second);
  EXPECT_EQ(state.cards.size(), 2u) << "another turn's card has an id of its own";
}

// Of the four actions only run 7 is new and gets an entry. Run 8 is already known, "other" is not
// a kind that is watched, and the run_id "10" is a string and not a number. That leaves two
// entries, 7 and 8.
TEST_F(TurnEvents, BackgroundRunsAreTrackedOnce) {
  TurnEntry e;
  e.answer = parse(R"({"actions":[{"kind":"analyze","run_id":7},{"kind":"scope","run_id":8},
                                  {"kind":"other","run_id":9},{"kind":"connect","run_id":"10"}]})");
  state.run_states[8] = RunState{"completed", 1200, ""};
  handle_turn_actions(state, e);
  EXPECT_EQ(state.run_states.size(), 2u);
  EXPECT_EQ(state.run_states.at(7), (RunState{"running", std::nullopt, ""}));
  EXPECT_EQ(state.run_states.at(8).state, "completed") << "a tracked run is not started again";

  // The leading true says that the 4500 ms are to be used; the status then replaces the "running"
  // entry made above.
  handle_event(state, ev::RunStatus{true, 4500, "completed", "", 7});
  EXPECT_EQ(state.run_states.at(7), (RunState{"completed", 4500, ""}));
}

// Turn 9 is at indexes 0 and 2 with a notice between them, and turn 8 at index 3 must keep its
// null answer.
TEST_F(TurnEvents, ARefreshedTurnUpdatesEveryEntryOfIt) {
  add_turn("running", 9);
  state.transcript.emplace_back(NoticeEntry{"알림"});
  add_turn("done", 9);
  add_turn("done", 8);
  handle_event(state, ev::TurnRefreshed{parse(R"({"id":9,"state":"done","answer":{"n":1}})")});
  for (size_t i : {0u, 2u}) {
    const TurnEntry& t = std::get<TurnEntry>(state.transcript[i]);
    EXPECT_EQ(t.state, "done");
    EXPECT_EQ(*t.answer, parse(R"({"n":1})"));
  }
  EXPECT_TRUE(std::get<TurnEntry>(state.transcript[3]).answer->is_null());
}

// A follow-up brings either the goal's state or its next turn. Both count only for the open
// conversation, 55, and the next turn only while the screen is idle.
TEST_F(TurnEvents, GoalFollowUps) {
  state.namespace_id = 100;
  state.conversation_id = 55;
  const Value goal = parse(R"({"id":3,"status":"complete"})");
  handle_event(state, ev::GoalFollowup{ev::GoalState{goal}, 56});
  EXPECT_EQ(state.goal, std::nullopt) << "another conversation's goal is dropped";
  handle_event(state, ev::GoalFollowup{ev::GoalState{goal}, 55});
  EXPECT_EQ(state.goal, goal);
  ASSERT_NE(last_notice(), nullptr);
  EXPECT_EQ(last_notice()->text, "목표 달성");

  // The next turn that came while busy is not kept for later: after the flag is reset, the event
  // has to be sent again before the turn appears.
  follow();
  const size_t before = state.transcript.size();
  handle_event(state, ev::GoalFollowup{ev::NextTurn{12, "목표 이어 가기 3/5"}, 55});
  EXPECT_EQ(state.transcript.size(), before) << "ignored while busy";
  state.turn_stop.reset();
  handle_event(state, ev::GoalFollowup{ev::NextTurn{12, "목표 이어 가기 3/5"}, 55});
  EXPECT_EQ(std::get<TurnEntry>(state.transcript.back()).text, "목표 이어 가기 3/5");
}

}  // namespace
}  // namespace tui
