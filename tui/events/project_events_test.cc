/*
 * Checks how the screen state changes when project, model and conversation list events are passed
 * to handle_event. The tests set up the state from ScreenTest, hand in one event at a time, and
 * compare fields, the picker held in state.overlay, or the events that posted() returns. No server
 * is connected, so an attempt to open a project or conversation shows up as a posted failure or
 * notice, and that is how the tests see that an open was tried. Several tests send events in a
 * row, where a later check relies on what the earlier event left behind.
 */
#include "tui/events/project_events.h"

#include <gtest/gtest.h>

#include "tui/cards/card.h"
#include "tui/events/handle_event.h"
#include "tui/events/picker_rows.h"
#include "tui/runner_test_support.h"
#include "tui/work/test_screen.h"

namespace tui {
namespace {

using remote::json::Value;
using test::parse;

// The tests read and place the picker only through state.overlay, the one slot for whatever lies
// over the screen; std::monostate there means that nothing is open.
class ProjectEvents : public test::ScreenTest {
 protected:
  // Null when the overlay holds something other than a picker, so a test asserts on it before
  // reading rows. The pointer leads into state.overlay and is fetched anew after each event, since
  // an event may replace the overlay.
  const Picker* picker() const { return std::get_if<Picker>(&state.overlay); }
  // Puts up a picker that is still loading and has no rows, the state in which a list event is
  // expected to fill it.
  void open_picker(PickerKind kind) {
    Picker p;
    p.kind = kind;
    p.loading = true;
    state.overlay = std::move(p);
  }
};

// The fourth field is true for the rows of these tests; only the last one, the default flag,
// varies.
ProjectRow row(std::string id, std::string name, std::string label, bool is_default = false) {
  return {std::move(id), std::move(name), std::move(label), true, is_default};
}

TEST_F(ProjectEvents, OpeningAnotherNamespaceEmptiesTheTranscriptTheSameOneKeepsIt) {
  // The runner's folder is the key under which the opened project is remembered, so
  // "/home/kim/app" maps to "7" below.
  state.runner = test_runner("/home/kim/app");
  handle_event(state, ev::ProjectOpened{"앱", "7", "default", "이 폴더의 저장소가 등록된 앱", 100});
  EXPECT_EQ(state.project_name, "앱");
  EXPECT_EQ(state.project_label, "7");
  EXPECT_EQ(state.namespace_id, 100u);
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript.front()).text, "이 폴더의 저장소가 등록된 앱");
  EXPECT_EQ(state.memo.folders.at("/home/kim/app"), "7");
  EXPECT_EQ(state.memo.project, "7");
  EXPECT_EQ(state.memo.namespace_name, "default");

  // With the notice of the first open this makes two entries. The next open names namespace 100
  // again and has no note, so the count must stay at 2.
  add_turn("done", 3);
  state.conversation_id = 55;
  state.namespace_counts = parse(R"({"conversations":2})");
  handle_event(state, ev::ProjectOpened{"앱", "7", "default", std::nullopt, 100});
  EXPECT_EQ(state.transcript.size(), 2u);
  EXPECT_EQ(state.conversation_id, 55u);
  EXPECT_EQ(state.namespace_counts, std::nullopt) << "counts are read again";

  state.conversation_title = "이전 대화";
  // 101 differs from the open 100, which drops the transcript, the conversation and its title.
  // Without a note no notice is added, so the transcript is really empty.
  handle_event(state, ev::ProjectOpened{"다른", "8", "default", std::nullopt, 101});
  EXPECT_TRUE(state.transcript.empty());
  EXPECT_EQ(state.conversation_id, std::nullopt);
  EXPECT_EQ(state.conversation_title, "");
}

// The request is acted on by the ProjectOpened event and reset to an empty ResumeRequest, so that
// reopening a project later does not bring the picker back.
TEST_F(ProjectEvents, TheCommandLinesResumeChoiceIsCarriedOutOnce) {
  state.resume_request = ResumePicker{};
  handle_event(state, ev::ProjectOpened{"앱", "7", "default", std::nullopt, 100});
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->kind, PickerKind::Conversation);
  EXPECT_EQ(state.resume_request, ResumeRequest{});

  // The picker is closed by hand; otherwise the one from the first open would still be there and
  // the check below would say nothing about the second.
  state.overlay = std::monostate{};
  handle_event(state, ev::ProjectOpened{"앱", "7", "default", std::nullopt, 100});
  EXPECT_EQ(picker(), nullptr) << "taken: a later open does not ask again";

  state.resume_request = ResumeOpen{42};
  // Takes out what the earlier opens posted, so that the events read below belong to the
  // ResumeOpen request.
  posted();
  handle_event(state, ev::ProjectOpened{"앱", "7", "default", std::nullopt, 100});
  // No server in this test: the open worker's notice says so.
  const std::vector<UiEvent> events = posted();
  // Only the last event is compared, so other events posted before it by the same open do not
  // matter.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::get<ev::Notice>(events.back()).text,
            "대화를 열지 못했습니다: 서버 연결이 없습니다");
}

// The failure adds just a notice at the end of the transcript; namespace and project name keep the
// values set here.
TEST_F(ProjectEvents, AFailedOpenLeavesEverythingAsItWas) {
  state.namespace_id = 100;
  state.project_name = "앱";
  add_turn("done");
  handle_event(state, ev::ProjectOpenFailed{"프로젝트를 찾지 못했습니다"});
  EXPECT_EQ(state.namespace_id, 100u);
  EXPECT_EQ(state.project_name, "앱");
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript.back()).text,
            "프로젝트를 열지 못했습니다: 프로젝트를 찾지 못했습니다");
}

// One row leaves nothing to choose: the loading picker closes and the open starts at once. The
// single ProjectOpenFailed proves that the open was tried.
TEST_F(ProjectEvents, ASingleProjectOpensWithoutAPicker) {
  open_picker(PickerKind::Project);
  handle_event(state, ev::ProjectList{{row("5", "혼자", "개인")}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.overlay));
  // No server in this test: the open worker says so instead of opening.
  const std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::ProjectOpenFailed>(events[0]));
}

// The rows arrive as 9, 5, 6 and are shown as 6, 5, 9: the default project, then the other
// personal one, then the group's. The label "그룹 개발" stays whole as one field and gives "개발" as the
// detail, while "개인" is shown as "내 프로젝트". The open project 9 is flagged, and the selection moves
// with it to index 2.
TEST_F(ProjectEvents, ThePickerSortsTheProjectsAndSelectsTheOpenOne) {
  state.project_name = "팀";
  state.project_label = "9";
  handle_event(state,
               ev::ProjectPickerOpened{{row("9", "팀", "그룹 개발"), row("5", "내 것", "개인"),
                                        row("6", "기본", "개인", true)}});
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->title, "프로젝트 선택 (이름을 쓰면 새로 만듭니다)");
  EXPECT_FALSE(picker()->loading);
  ASSERT_EQ(picker()->rows.size(), 3u);
  EXPECT_EQ(picker()->rows[0], (PickerRow{"기본", "기본", "내 프로젝트", "6", false}));
  EXPECT_EQ(picker()->rows[1], (PickerRow{"내 것", "", "내 프로젝트", "5", false}));
  EXPECT_EQ(picker()->rows[2], (PickerRow{"팀", "개발", "그룹 개발", "9", true}));
  EXPECT_EQ(picker()->selected, 2u);

  // No row has the label 404, so the selection falls back to index 0 instead of keeping the 2 of
  // the previous picker.
  state.project_label = "404";
  handle_event(state, ev::ProjectPickerOpened{{row("5", "a", "개인"), row("6", "b", "개인")}});
  EXPECT_EQ(picker()->selected, 0u) << "the first row without an open project among them";

  // A ProjectList only fills a picker that is already up. With none, even a single row neither
  // opens a picker nor changes the overlay.
  state.overlay = std::monostate{};
  handle_event(state, ev::ProjectList{{row("5", "a", "개인")}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.overlay)) << "no picker: dropped";
}

TEST_F(ProjectEvents, RegisteredProjectsComeFirstAndOnce) {
  handle_event(state,
               ev::RepoProjectsFound{{row("7", "앱", "개인"), row("8", "앱2", "그룹 팀\u202e")},
                                     {row("9", "기타", ""), row("7", "앱", "개인")}});
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->title, "이 폴더의 저장소가 등록된 프로젝트를 선택하십시오");
  ASSERT_EQ(picker()->rows.size(), 3u);
  EXPECT_EQ(picker()->rows[0].note, "이 저장소가 등록된 프로젝트");
  EXPECT_EQ(picker()->rows[1].detail, "팀\\u{202E}") << "a server's text is made safe to draw";
  EXPECT_EQ(picker()->rows[2], (PickerRow{"기타", "", "기타", "9", false}));
}

// A default that is taken is also written to the memo; one that is refused leaves the memo alone.
// With nothing chosen and "m-default" offered, both become "m-default"; with "m-mine" chosen the
// model stays and the memo stays empty.
TEST_F(ProjectEvents, TheServersDefaultModelFillsOnlyAnEmptyChoice) {
  struct Case {
    std::optional<std::string> chosen;
    std::optional<std::string> offered;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {std::nullopt, "m-default", "m-default"},
      {"m-mine", "m-default", "m-mine"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},  // an empty id is no model
  };
  for (const Case& c : cases) {
    state.model = c.chosen;
    // Cleared for each case, so that a value found afterwards was written by this event and not by
    // the case before.
    state.memo.model.reset();
    handle_event(state, ev::DefaultModel{c.offered});
    EXPECT_EQ(state.model, c.want) << c.offered.value_or("(none)");
    EXPECT_EQ(state.memo.model, c.chosen ? std::nullopt : c.want);
  }
}

// The list is stored in the state whether or not a picker is up, and the picker's rows are built
// from it only when one is waiting.
TEST_F(ProjectEvents, ListsFillTheirPickersOnlyWhenOpen) {
  const std::vector<Value> conversations = {
      parse(R"({"id":5,"title":"첫 대화","last_state":"done","updated_at":"어제 오후"})"),
      parse(R"({"id":6,"title":"둘째","updated_at":"어제 오후"})")};
  handle_event(state, ev::FolderConversations{conversations});
  EXPECT_EQ(state.folder_conversations, conversations);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.overlay));

  open_picker(PickerKind::Conversation);
  // Conversation 6 is the open one, so its row carries the flag. It has no last_state, which gives
  // an empty label, and the separator before the time stays.
  state.conversation_id = 6;
  handle_event(state, ev::FolderConversations{conversations});
  ASSERT_EQ(picker()->rows.size(), 2u);
  EXPECT_EQ(picker()->rows[0], (PickerRow{"첫 대화", "완료 · 어제 오후", "", "5", false}));
  EXPECT_EQ(picker()->rows[1], (PickerRow{"둘째", " · 어제 오후", "", "6", true}));

  // Replaces the conversation picker, since a model list fills a picker of its own kind. Model "b"
  // is chosen, so the selection goes to index 1, and "available": false is told in the detail of
  // "a".
  open_picker(PickerKind::Model);
  state.model = "b";
  handle_event(state, ev::ModelList{{parse(R"({"id":"a","label":"A","available":false})"),
                                     parse(R"({"id":"b","label":"B"})")}});
  EXPECT_EQ(state.models.size(), 2u);
  EXPECT_EQ(picker()->rows[0].detail, "지금 쓸 수 없음");
  EXPECT_EQ(picker()->selected, 1u);
}

// A state the table does not know, such as "merged", reads "기타", while an empty state gives an
// empty label.
TEST_F(ProjectEvents, ConversationStateLabels) {
  const std::pair<std::string, std::string> cases[] = {{"done", "완료"},
                                                       {"failed", "실패"},
                                                       {"queued", "대기"},
                                                       {"running", "진행 중"},
                                                       {"cancelled", "중지됨"},
                                                       {"merged", "기타"},
                                                       {"", ""}};
  for (const auto& [state_text, label] : cases)
    EXPECT_EQ(conversation_state_label(state_text), label) << state_text;
}

// Counts carry the namespace they were read for, because the user may have moved on before they
// arrive: those of 99 are dropped while 100 is open, and those of 100 are kept.
TEST_F(ProjectEvents, CountsOfANamespaceNoLongerOpenAreDropped) {
  state.namespace_id = 100;
  handle_event(state, ev::NamespaceCounts{parse(R"({"n":1})"), 99});
  EXPECT_EQ(state.namespace_counts, std::nullopt);
  handle_event(state, ev::NamespaceCounts{parse(R"({"n":1})"), 100});
  EXPECT_EQ(state.namespace_counts, parse(R"({"n":1})"));
}

// Of the three turns only turn 2 can give a card: turn 3 is by another user and turn 4 is still
// running. Turn 2 is also the only one with a context, hence the usage of 5 of 50.
TEST_F(ProjectEvents, AnOpenedConversationBecomesTheTranscript) {
  state.namespace_id = 100;
  // An entry from before the open; the final count of 3 shows that the opened turns replace it and
  // are not added to it.
  add_turn("done", 1);
  const std::vector<Value> turns = {
      parse(R"({"id":2,"state":"done","created_by":"kim","text":"올려 줘",
                "answer":{"context":{"used":5,"window":50},
                          "actions":[{"kind":"upload_consent","status":"card"}]}})"),
      parse(R"({"id":3,"state":"done","created_by":"lee","text":"남의 것",
                "answer":{"actions":[{"kind":"upload_consent","status":"card"}]}})"),
      parse(R"({"id":4,"state":"running","created_by":"kim","text":"지금",
                "answer":{"actions":[{"kind":"upload_consent","status":"card"}]}})")};
  state.scroll = 9;
  handle_event(state,
               ev::ConversationOpened{"대화 제목", turns, parse(R"({"status":"active"})"), 55});
  EXPECT_EQ(state.conversation_id, 55u);
  EXPECT_EQ(state.conversation_title, "대화 제목");
  EXPECT_EQ(state.goal, parse(R"({"status":"active"})"));
  EXPECT_EQ(state.context_usage, (ContextUsage{5, 50}));
  // Without a runner folder the memo key is the bare namespace id, "100".
  EXPECT_EQ(state.memo.conv.at("100"), 55);
  ASSERT_EQ(state.transcript.size(), 3u);
  EXPECT_EQ(std::get<TurnEntry>(state.transcript[2]).state, "running");
  ASSERT_EQ(state.cards.size(), 1u) << "only the user's finished turn gives a card";
  EXPECT_EQ(state.scroll, 0u);
}

// The switch stores the conversation as a ResumeOpen request, which the ProjectOpened that follows
// carries out, so the user stays in conversation 55. The control character in the project's name
// is escaped in the notice.
TEST_F(ProjectEvents, ACardActionSwitchesTheProjectAndKeepsTheConversation) {
  state.conversation_id = 55;
  handle_event(state,
               ev::CardActionDone{std::nullopt, "등록했습니다", "12", "새 \x07프로젝트", 3, true});
  EXPECT_EQ(state.notice, "새 \\u{0007}프로젝트 프로젝트로 전환했습니다.");
  EXPECT_EQ(state.notice_level, kNoticeSuccess);
  EXPECT_EQ(state.resume_request, (ResumeRequest{ResumeOpen{55}}));
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript.back()).text, "등록했습니다");

  // An action that hands back a card puts it among the cards again under its own id, 4; with an
  // empty text and no project there is no switch.
  Card again = new_card(true, 4, parse(R"({"question":"다시"})"));
  handle_event(state, ev::CardActionDone{again, "", std::nullopt, "", 0, false});
  ASSERT_EQ(state.cards.size(), 1u);
  EXPECT_EQ(state.cards.front().id, 4u);
}

}  // namespace
}  // namespace tui
