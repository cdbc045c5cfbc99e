/*
 * Checks how an ask decides a card's rows, preselection, marker and note, and how the queue treats
 * cards. The first tests build cards with a fixed time and read them through the card functions.
 * The later ones put cards in a TuiState and drive it with answer_card and the event handlers,
 * without a client, so no answer here goes as far as being sent.
 */
#include "tui/cards/card.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

#include "base/json/json.h"
#include "tui/cards/answer.h"
#include "tui/events/card_events.h"
#include "tui/gate/guard.h"

namespace tui {
namespace {

using remote::json::Value;
using remote::json::test_support::parsed;

// An hour past the clock's epoch, so it differs from a default Instant, and being fixed it lets
// gate times be compared exactly.
const Instant kT0 = Instant{} + std::chrono::hours(1);

TEST(Cards, QuestionDefaultsAndMarkers) {
  // Selected is the row the cursor starts on and marker is the row labelled as the default. They
  // are separate columns because they can differ: an unknown default selects row 0 but marks
  // nothing, while a scope card marks row 0 and selects nothing.
  struct Case {
    const char* name;
    const char* ask;
    std::optional<size_t> selected;
    std::optional<size_t> marker;
    uint8_t mode;
    std::optional<std::string> note;
  };
  const std::string must_note =
      "되돌리기 어렵거나 조직 밖으로 나가는 질문이라 미리 선택해 두지 않았습니다. Tab 으로 카드로 "
      "와서 선택해 Enter.";
  const Case cases[] = {
      {"default names an option", R"({"options":["a","b"],"default":"b"})", 1, 1,
       gate::kModeQuestion, std::nullopt},
      {"default names no option", R"({"options":["a","b"],"default":"zz"})", 0, std::nullopt,
       gate::kModeQuestion, std::nullopt},
      {"must answer", R"({"options":["a","b"],"default":"a","must_answer":true})", std::nullopt,
       std::nullopt, gate::kModeNoNumbers, must_note},
      {"scope", R"({"kind":"scope","options":["a","b"],"default":"a"})", std::nullopt, 0,
       gate::kModeNoNumbers, std::nullopt},
      {"pick must answer keeps numbers",
       R"({"kind":"project_pick","options":["a"],"must_answer":true})", std::nullopt, std::nullopt,
       gate::kModeQuestion, "미리 선택해 두지 않았습니다. Tab 으로 카드로 와서 선택해 Enter."},
      {"no options: the free-text row", R"({"question":"?"})", 0, std::nullopt, gate::kModeQuestion,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Card card = new_card(true, 5, parsed(c.ask), kT0);
    ASSERT_TRUE(card.question_gate);
    EXPECT_FALSE(card.approval_gate);
    EXPECT_EQ(card.question_gate->selected, c.selected);
    EXPECT_EQ(card_default_choice(card), c.marker);
    EXPECT_EQ(card.question_gate->mode, c.mode);
    EXPECT_EQ(card_default_note(card), c.note);
    EXPECT_EQ(card_option_labels(card).back(), "기타 입력(직접 적기)");
    // Labels and gate are computed apart, so this ties them together: as many rows as labels, with
    // typed text in the last one.
    EXPECT_EQ(card.question_gate->count, card_option_labels(card).size());
    EXPECT_EQ(card.question_gate->free_text, card_option_labels(card).size() - 1);
  }
}

TEST(Cards, ApprovalRowsAndDefaults) {
  // The marker also gives the expected starting row, where no marker means row 0. An empty
  // note_start means the card must have no note at all.
  struct Case {
    const char* name;
    const char* ask;
    std::vector<std::string> labels;
    std::optional<size_t> marker;
    std::string note_start;
  };
  const std::string yes = "예", save = "예, 규칙 저장 후 계속 허용", no = "아니오",
                    other = "기타 입력(아니오로 응답하고 다른 지시 입력)";
  // In the cases that default to No, the first label is No and the marker is 0, so pressing Enter
  // at once rejects. The others begin with Yes and have no marker.
  const Case cases[] = {
      {"ordinary command offering the rule",
       R"({"options":["이번만 허용","이 명령은 계속 허용","거절"],"detail":{"cmd":"ls"}})",
       {yes, save, no, other},
       std::nullopt,
       ""},
      {"system change never offers the rule",
       R"({"options":["이 명령은 계속 허용"],"detail":{"cmd":"apt install x","system_change":"패키지 설치"}})",
       {no, yes, other},
       0,
       "설치·시스템 변경 명령이라 기본이 아니오입니다."},
      {"mail starts on No",
       R"({"detail":{"kind":"mail","cmd":"hello"}})",
       {no, yes, other},
       0,
       "보낸 뒤에는 취소할 수 없어 기본이 아니오입니다."},
      {"dangerous command",
       R"({"detail":{"cmd":"x","danger":"지우면 되돌릴 수 없음"}})",
       {no, yes, other},
       0,
       "실수 한 번의 값이 큰 명령이라 기본이 아니오입니다(지우면 되돌릴 수 없음)."},
      {"hidden rule option text is not the rule",
       R"({"options":["이 명령은 계속 허용\u200b"],"detail":{"cmd":"ls"}})",
       {yes, no, other},
       std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Card card = new_card(false, 9, parsed(c.ask), kT0);
    ASSERT_TRUE(card.approval_gate);
    EXPECT_FALSE(card.question_gate);
    EXPECT_EQ(card_option_labels(card), c.labels);
    EXPECT_EQ(card_default_choice(card), c.marker);
    EXPECT_EQ(card.approval_gate->gate.selected, c.marker.value_or(0));
    const std::optional<std::string> note = card_default_note(card);
    if (c.note_start.empty()) {
      EXPECT_FALSE(note) << *note;
    } else {
      ASSERT_TRUE(note);
      EXPECT_TRUE(note->starts_with(c.note_start)) << *note;
    }
  }
}

TEST(Cards, FailedRejectionMakesNoTheDefault) {
  Card card = new_card(false, 9, parsed(R"({"detail":{"cmd":"ls"}})"), kT0);
  EXPECT_EQ(card_option_labels(card).front(), "예");
  card.default_no_after_failure = true;
  // Setting the flag alone leaves the old rows in place; they change only when the gate is built
  // again.
  reset_card_gate(card, kT0);
  EXPECT_EQ(card_option_labels(card).front(), "아니오");
  EXPECT_EQ(card_default_choice(card), 0u);
  EXPECT_EQ(card_default_note(card),
            "아니오 응답을 보내지 못해 다시 질문합니다. 기본값을 아니오로 두었습니다.");
}

TEST(Cards, SeveralQuestionsAdvanceWithFreshGates) {
  TuiState state;
  state.namespace_id = 3;
  // Each question tests a different shape: an object label and a number among the options, a
  // question with several answers, and one with an empty header and no options. The top-level
  // question text is replaced as soon as the card is built.
  const Value ask = parsed(R"({"kind":"ask","question":"unused","detail":{"questions":[
      {"header":"색","question":"무슨 색?","options":["빨강",{"label":"파랑"},7]},
      {"question":"크기?","options":["작게","크게"],"multiple":true},
      {"header":"","question":"이름?"}]}})");
  state.cards.push_back(new_card(true, 12, ask, kT0));
  // The reference stays good because the card is answered in place; the third question is left
  // open, as answering it would complete the card.
  Card& card = state.cards.front();
  // The header is joined to the question after the counter, and the 7 among the options yields no
  // row.
  EXPECT_EQ(card.ask.find("question")->as_string(), "[1/3] 색 · 무슨 색?");
  EXPECT_EQ(card_clean_options(card), (std::vector<std::string>{"빨강", "파랑"}));
  EXPECT_TRUE(card_must_answer(card));
  EXPECT_EQ(card.question_gate->mode, gate::kModeNoNumbers);

  // Scroll and focus get values other than their defaults, so the checks below can tell that
  // moving to the next question really resets them.
  card.scroll = 4;
  card.question_gate->focused_at = kT0;
  // Row 1 is the second usable option. The answer is stored on the card, and the time passed here
  // becomes the new gate's shown_at.
  answer_card(state, gate::Chosen{1}, kT0 + std::chrono::seconds(5));
  ASSERT_EQ(state.cards.size(), 1u) << "the card stays until its last question";
  EXPECT_EQ(card.ask.find("question")->as_string(), "[2/3] 크기?");
  EXPECT_EQ(card.answers, (std::vector<std::vector<std::string>>{{"파랑"}}));
  EXPECT_EQ(card.scroll, 0u);
  EXPECT_FALSE(card.question_gate->focused_at) << "a fresh gate";
  EXPECT_EQ(card.question_gate->shown_at, kT0 + std::chrono::seconds(5));

  answer_card(state, gate::Text{"2, 1"}, kT0 + std::chrono::seconds(6));
  // The typed order is kept, not the order of the options: "2, 1" gives the second option and then
  // the first.
  EXPECT_EQ(card.answers.back(), (std::vector<std::string>{"크게", "작게"}));
  EXPECT_EQ(card.ask.find("question")->as_string(), "[3/3] 이름?");
  EXPECT_TRUE(card_clean_options(card).empty());
}

// A list with a single question gets no "[1/1] " in front, since the counter needs at least two.
TEST(Cards, OneQuestionShowsNoCounter) {
  Card card = new_card(
      true, 1,
      parsed(R"({"kind":"ask","detail":{"questions":[{"question":"q","options":["a"]}]}})"));
  EXPECT_EQ(card.ask.find("question")->as_string(), "q");
}

TEST(Cards, QueueRules) {
  TuiState state;
  const Value ask = parsed(R"({"detail":{"cmd":"ls"}})");
  // The bell is written to standard output, so the output is captured to count it.
  testing::internal::CaptureStdout();
  on_card_opened(state, ev::CardOpened{new_card(false, 4, ask)});
  // Same id and same sort as the card above, so it is dropped without a bell. The question after
  // it shares the id but is no approval, so it is queued.
  on_card_opened(state, ev::CardOpened{new_card(false, 4, ask)});
  on_card_opened(state, ev::CardOpened{new_card(true, 4, parsed(R"({"kind":"scope"})"))});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a\a") << "one bell per queued card";
  ASSERT_EQ(state.cards.size(), 2u);
  EXPECT_FALSE(state.cards[0].is_question);
  EXPECT_TRUE(state.cards[1].is_question);

  // Refused because a question with id 4, the scope card, is already waiting; id 8 is free and is
  // accepted.
  EXPECT_FALSE(queue_pick_card(state, new_card(true, 4, parsed(R"({"kind":"project_pick"})"))));
  EXPECT_TRUE(queue_pick_card(state, new_card(true, 8, parsed(R"({"kind":"project_pick"})"))));

  Card sending_scope = new_card(true, 10, parsed(R"({"kind":"scope"})"));
  sending_scope.sending = true;
  state.cards.push_back(sending_scope);
  // The queue holds approval 4, scope 4, pick 8 and the sending scope 10. The approval and the
  // pick go for their kind and the last for its flag, which leaves scope 4.
  keep_scope_cards(state);
  ASSERT_EQ(state.cards.size(), 1u) << "only scope cards whose answer is not being sent stay";
  EXPECT_EQ(state.cards[0].id, 4u);
  EXPECT_TRUE(card_is_scope(state.cards[0]));
}

TEST(Cards, AskGoneRemovesEveryCardOfThatAsk) {
  TuiState state;
  // Tried on an empty queue first, because the notice may appear only when a card was really
  // removed.
  on_ask_gone(state, ev::AskGone{4}, kT0);
  EXPECT_FALSE(state.notice) << "nothing removed, nothing said";
  state.cards.push_back(new_card(false, 4, parsed("{}")));
  state.cards.push_back(new_card(true, 4, parsed("{}")));
  state.cards.push_back(new_card(true, 5, parsed("{}")));
  // The id alone decides here: the approval and the question with id 4 both go, although opening
  // cards treats the two sorts as different.
  on_ask_gone(state, ev::AskGone{4}, kT0);
  ASSERT_EQ(state.cards.size(), 1u);
  EXPECT_EQ(state.cards[0].id, 5u);
  EXPECT_EQ(state.notice, "질문이 닫혔습니다. 기본값으로 진행되었거나 다른 곳에서 응답했습니다.");
  EXPECT_EQ(state.notice_level, kNoticePlain);
}

}  // namespace
}  // namespace tui
