/*
 * Exercises the way an answer travels, from a queued card to the server and back. A test builds a
 * card with new_card, pushes it on state.cards and calls answer_card, which checks the answer,
 * takes the card off the queue and posts the body. The outcome arrives as an event on the channel,
 * and some tests hand it to the matching on_ handler to see the state change. The server's stub
 * must be set before the answer that reaches it. The last test feeds follow events to a forwarder
 * directly, without a server.
 */
#include "tui/cards/answer.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

#include "client/client.h"
#include "testing/server.h"
#include "tui/cards/card.h"
#include "tui/events/card_events.h"
#include "tui/input/input.h"

namespace tui {
namespace {

using remote::json::Value;
using remote::json::test_support::parsed;
using testing_support::error_answer;
using testing_support::json_answer;
using testing_support::TestServer;

// The 7 is the namespace_id the fixture sets and the 42 is the id the tests give their ask cards;
// change one without the other and the stub no longer matches the request.
const std::string kAnswerPath = "/api/namespaces/7/asks/42/answer";

// Member order matters here. The server is built first because the constructor body needs its url,
// and state, which holds the client and a copy of the sender, is destroyed before the channel and
// the server.
class CardAnswers : public testing::Test {
 protected:
  CardAnswers() : channel_(event_channel()) {
    state.client = std::make_shared<orvo::client::Client>(
        orvo::client::new_client(server.url(), std::nullopt, 30).value());
    state.namespace_id = 7;
    state.events_tx = channel_.first;
  }

  // The next event the sender threads post; waits for it.
  UiEvent next_event() {
    // The bound turns an event that never comes into a test failure instead of a hang.
    std::optional<UiEvent> e = channel_.second.recv_for(std::chrono::seconds(60));
    EXPECT_TRUE(e) << "no event arrived";
    return e ? std::move(*e) : UiEvent(ev::Notice{});
  }
  // Takes the next event whatever its type. One of another type fails the test and is used up, not
  // skipped, so calls must follow the order in which the events are posted.
  template <class E>
  E next() {
    UiEvent e = next_event();
    EXPECT_TRUE(std::holds_alternative<E>(e)) << "event index " << e.index();
    return std::holds_alternative<E>(e) ? std::get<E>(std::move(e)) : E{};
  }

  // Reads the body of POST number i to the path, counted from 0. It does not wait, so call it
  // after next() has received the event that follows the reply.
  Value posted(const std::string& path, size_t i = 0) {
    auto seen = server.requests("POST", path);
    EXPECT_GT(seen.size(), i);
    return seen.size() > i ? seen[i].json() : Value();
  }

  // The detail is spliced into the ask as raw JSON and must therefore be valid JSON. The card goes
  // straight into state.cards, past the duplicate check and the bell of on_card_opened. With read
  // left true, an allowing answer is not held back.
  void add_approval(std::string_view detail = R"({"cmd":"ls"})", bool read = true) {
    Card card = new_card(false, 42,
                         parsed(std::string(R"({"id":42,"options":["이번만 허용","이 명령은 계속 )"
                                            R"(허용","거절"],"detail":)") +
                                std::string(detail) + "}"));
    card.read_to_end = read;
    state.cards.push_back(std::move(card));
  }

  TestServer server;
  std::pair<EventSender, EventReceiver> channel_;
  TuiState state;
};

TEST_F(CardAnswers, AllowingNeedsTheWholeCommandSeenRejectingDoesNot) {
  server.on("POST", kAnswerPath, json_answer("{}"));
  add_approval(R"({"cmd":"ls"})", false);
  // An allow on an unread command only sets an error notice: the card stays queued and is not
  // marked as sending, so it can still be answered.
  answer_card(state, gate::AllowOnce{});
  EXPECT_EQ(state.notice, "명령 전체를 끝까지 본 뒤에 허용할 수 있습니다(PgDn)");
  EXPECT_EQ(state.notice_level, kNoticeError);
  ASSERT_EQ(state.cards.size(), 1u);
  EXPECT_FALSE(state.cards.front().sending);

  // The same unread card accepts a rejection, and it has left the queue by the time answer_card
  // returns, before the reply is looked at.
  answer_card(state, gate::Reject{});
  EXPECT_TRUE(state.cards.empty());
  EXPECT_EQ(state.notice, "아니오: 보냈습니다");
  ev::Answered a = next<ev::Answered>();
  EXPECT_EQ(a.line, "승인 요청에 응답했습니다: 거절");
  // A reply without a turn of its own leaves follow empty and count_on_turn true; the next test
  // shows the reverse for a reply that names a turn.
  EXPECT_TRUE(a.count_on_turn);
  EXPECT_FALSE(a.follow);
  EXPECT_EQ(posted(kAnswerPath), parsed(R"({"answer":"거절"})"));
  EXPECT_EQ(server.count("POST", kAnswerPath), 1u) << "the early allow sent nothing";
  EXPECT_FALSE(server.requests("POST", kAnswerPath)[0].has_header("X-Orvo-Runner-Key"));
}

TEST_F(CardAnswers, RuleRowSendsTheRuleAnswerAndFollowsTheNewTurn) {
  server.on("POST", kAnswerPath, json_answer(R"({"conversation_id":5,"turn_id":6})"));
  add_approval();
  answer_card(state, gate::AllowAndSave{});
  // Three wordings belong to this one choice: the notice shown while sending, the option text
  // posted to the server, and the line reported afterwards. Only the posted one has to equal the
  // ask's option.
  EXPECT_EQ(state.notice, "예(규칙 저장 후 계속 허용): 보냈습니다");
  EXPECT_EQ(state.notice_level, kNoticeSuccess);
  ev::Answered a = next<ev::Answered>();
  EXPECT_EQ(posted(kAnswerPath), parsed(R"({"answer":"이 명령은 계속 허용"})"));
  EXPECT_EQ(a.line, "승인 요청에 응답했습니다: 규칙 저장 후 계속 허용");
  EXPECT_FALSE(a.count_on_turn);
  ASSERT_TRUE(a.follow);

  // The screen follows the turn the answer made, under the answer's scope.
  on_answered(state, std::move(a));
  // FollowTurn comes before the RunnerLine with the report, so these two reads cannot be swapped.
  // The ids 5 and 6 are those of the reply.
  ev::FollowTurn f = next<ev::FollowTurn>();
  EXPECT_EQ(f.text, "범위: 규칙 저장 후 계속 허용");
  EXPECT_EQ(f.conversation_id, 5u);
  EXPECT_EQ(f.turn_id, 6u);
  EXPECT_EQ(next<ev::RunnerLine>().line, "승인 요청에 응답했습니다: 규칙 저장 후 계속 허용");
}

TEST_F(CardAnswers, FailedRejectionComesBackWithNoChosenAndTheTypedText) {
  server.on("POST", kAnswerPath, error_answer(500, "잠시 고장"));
  add_approval();
  // Typed text on an approval counts as a rejection. The text itself travels beside the request,
  // in the event, so that it can be given back to the user.
  answer_card(state, gate::Text{"다른 방법으로 해 줘"});
  // This notice is set when the request is handed off, so it appears even though the server goes
  // on to answer 500.
  EXPECT_EQ(state.notice, "아니오(적은 글은 다음 지시로): 보냈습니다");
  ev::CardRetry retry = next<ev::CardRetry>();
  EXPECT_EQ(posted(kAnswerPath), parsed(R"({"answer":"거절"})")) << "the typed text is never sent";
  EXPECT_EQ(retry.error, "응답을 보내지 못해 다시 질문합니다: 잠시 고장");
  EXPECT_EQ(retry.typed_text, "다른 방법으로 해 줘");
  EXPECT_TRUE(retry.card.returned);
  EXPECT_FALSE(retry.card.sending);

  // A draft is already in the input, to show that the typed text is added after it on a new line
  // and does not replace it.
  input::set_text(state.input, "쓰던 글");
  on_card_retry(state, std::move(retry));
  ASSERT_EQ(state.cards.size(), 1u);
  const Card& back = state.cards.front();
  // The returned card has its gate built again with No as the default, so the No row is first and
  // row 0 is selected.
  EXPECT_EQ(card_option_labels(back).front(), "아니오");
  EXPECT_EQ(back.approval_gate->gate.selected, 0u);
  EXPECT_EQ(card_default_note(back),
            "아니오 응답을 보내지 못해 다시 질문합니다. 기본값을 아니오로 두었습니다.");
  EXPECT_EQ(input::text(state.input), "쓰던 글\n다른 방법으로 해 줘");
  // The handler writes the error first and the note about the typed text last, hence front for one
  // and back for the other.
  const auto* last = std::get_if<NoticeEntry>(&state.transcript.back());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->text, "거절하며 적은 글은 보내지 않고 입력 칸의 글 뒤에 붙였습니다.");
  const auto* error = std::get_if<NoticeEntry>(&state.transcript.front());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->level, kNoticeError);
}

TEST_F(CardAnswers, ClosedAskDropsTheCardWithTheNotice) {
  // The code ask_closed with a 409 leads to CardClosed, where the plain 500 of the previous test
  // led to CardRetry: a closed ask is not offered again.
  server.on("POST", kAnswerPath, error_answer(409, "이미 응답했습니다.", "ask_closed"));
  add_approval();
  answer_card(state, gate::Text{"대신 이걸"});
  ev::CardClosed closed = next<ev::CardClosed>();
  EXPECT_TRUE(closed.message.ends_with(". 카드를 닫았습니다.")) << closed.message;
  // The server's message already ends in a period and the suffix begins with one, so the message's
  // own has to be trimmed before joining.
  EXPECT_EQ(closed.message.find(".. "), std::string::npos) << "no doubled period";
  EXPECT_EQ(closed.typed_text, "대신 이걸");

  // Stands for a notice still on screen from sending; the handler must clear it, since the answer
  // was not accepted.
  state.notice = "응답: 보냈습니다";
  on_card_closed(state, std::move(closed));
  EXPECT_TRUE(state.cards.empty());
  EXPECT_FALSE(state.notice);
  EXPECT_EQ(input::text(state.input), "대신 이걸");
  const auto* notice = std::get_if<NoticeEntry>(&state.transcript.front());
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->level, kNoticeError);
  EXPECT_TRUE(notice->text.ends_with(". 카드를 닫았습니다."));
}

TEST(AskClosedText, TrailingPeriodsAreNotDoubled) {
  EXPECT_EQ(ask_closed_text(Error("닫힌 카드입니다...")), "닫힌 카드입니다. 카드를 닫았습니다.");
  // The escape character comes out as visible text, so a server message cannot steer the terminal.
  EXPECT_EQ(ask_closed_text(Error("x\x1b")), "x\\u{001B}. 카드를 닫았습니다.");
}

TEST_F(CardAnswers, PlainQuestionSendsTheOptionOrTheTypedText) {
  server.on("POST", kAnswerPath, json_answer("{}"));
  const Value ask = parsed(R"({"options":["가","나"],"default":"가"})");
  state.cards.push_back(new_card(true, 42, ask));
  // With two options the rows are 0 and 1 for the options and 2 for typed text, so 5 is past the
  // end and leaves the card queued.
  answer_card(state, gate::Chosen{5});
  EXPECT_EQ(state.cards.size(), 1u) << "a row beyond the options does nothing";
  answer_card(state, gate::Chosen{1});
  EXPECT_EQ(state.notice, "응답: 보냈습니다");
  EXPECT_EQ(next<ev::Answered>().line, "질문에 응답했습니다: 나");
  // The first card left the queue when it was answered, so the same ask is queued afresh. Its
  // answer is the second POST, which is why index 1 is read below.
  state.cards.push_back(new_card(true, 42, ask));
  answer_card(state, gate::Text{"직접 적은 답"});
  next<ev::Answered>();
  EXPECT_EQ(posted(kAnswerPath, 1), parsed(R"({"answer":"직접 적은 답"})"));
}

TEST_F(CardAnswers, SeveralQuestionsPostTogetherAndStartOverAfterAFailure) {
  // The replies are used one per request: the first POST gets the 503 and the retry gets the
  // success.
  server.on("POST", kAnswerPath,
            testing_support::sequence({error_answer(503, "바쁨"), json_answer("{}")}));
  const Value ask = parsed(R"({"kind":"ask","detail":{"questions":[
      {"question":"하나?","options":["a","b","c"],"multiple":true},
      {"question":"둘?","options":["x","y"]}]}})");
  state.cards.push_back(new_card(true, 42, ask));
  // The first question allows several answers, so the typed numbers are read as rows counted from
  // 1: "1, 3" becomes a and c.
  answer_card(state, gate::Text{"1, 3"});
  answer_card(state, gate::Text{"1, 2"});  // one answer only: the text itself
  EXPECT_TRUE(state.cards.empty());
  EXPECT_EQ(state.notice, "응답을 보냈습니다");
  ev::CardRetry retry = next<ev::CardRetry>();
  // Both answers go out in one POST, one list per question, and a single answer is still wrapped
  // in a list.
  EXPECT_EQ(posted(kAnswerPath), parsed(R"({"answers":[["a","c"],["1, 2"]]})"));
  EXPECT_EQ(retry.error, "응답을 보내지 못해 다시 질문합니다: 바쁨");
  // A failure discards the collected answers and loads the first question again, because the
  // server received the whole set or nothing.
  EXPECT_EQ(retry.card.question_index, 0u);
  EXPECT_TRUE(retry.card.answers.empty());
  EXPECT_EQ(retry.card.ask.find("question")->as_string(), "[1/2] 하나?");

  on_card_retry(state, std::move(retry));
  // Chosen counts rows from 0, unlike typed numbers: 1 is b in the first question and 0 is x in
  // the second.
  answer_card(state, gate::Chosen{1});
  answer_card(state, gate::Chosen{0});
  EXPECT_EQ(next<ev::Answered>().line, "질문에 응답했습니다: b / x");
  EXPECT_EQ(posted(kAnswerPath, 1), parsed(R"({"answers":[["b"],["x"]]})"));
}

TEST_F(CardAnswers, PicksPostTheirActionBodies) {
  // The path is made from the ask's turn_id 3 and idx 1, not from the card's id, which is 0 here.
  const std::string path = "/api/namespaces/7/turns/3/actions/1";
  server.on("POST", path, json_answer(R"({"action":{"message":"완료\u001b","status":"done"}})"));
  // Entry i of picks describes option i: row 0 carries the project id, and row 1 is marked as the
  // cancel.
  const Value pick_ask = parsed(R"({"kind":"project_pick","id":0,"turn_id":3,"idx":1,
      "options":["가 프로젝트","취소"],"picks":[{"project_id":9},{"to":"cancel"}]})");
  struct Case {
    const char* name;
    CardAnswer answer;
    const char* body;
  };
  // Each case sends exactly one POST, so i walks through the recorded requests in step with the
  // table. The typed name is posted with its outer blanks removed.
  const Case cases[] = {
      {"a pick goes", gate::Chosen{0}, R"({"decision":"go","project_id":9})"},
      {"cancel dismisses only", gate::Chosen{1}, R"({"decision":"dismiss"})"},
      {"a typed name asks for a new project", gate::Text{"  새 이름 "},
       R"({"decision":"go","name":"새 이름","to":"new"})"},
  };
  size_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.cards.push_back(new_card(true, 0, pick_ask));
    answer_card(state, c.answer);
    EXPECT_EQ(state.notice, "선택: 보냈습니다");
    ev::CardActionDone done = next<ev::CardActionDone>();
    EXPECT_EQ(done.message, "완료\\u{001B}");
    EXPECT_EQ(done.turn_id, 3u);
    EXPECT_FALSE(done.card);
    EXPECT_EQ(posted(path, i++), parsed(c.body));
  }
  state.cards.push_back(new_card(true, 0, pick_ask));
  // Picks holds entries 0 and 1 only, so row 2 has no action behind it; blanks alone trim down to
  // an empty name.
  answer_card(state, gate::Chosen{2});
  answer_card(state, gate::Text{"   "});
  EXPECT_EQ(state.cards.size(), 1u) << "a row past the picks and an empty name do nothing";
}

TEST_F(CardAnswers, FailedPickComesBackWithoutAutomaticFocus) {
  const std::string path = "/api/namespaces/7/turns/2/actions/0";
  server.on("POST", path, error_answer(500, "안 됨"));
  Card card = new_card(true, 0, parsed(R"({"kind":"upload_consent","turn_id":2,"idx":0,
      "options":["올리고 분석","취소"],"picks":[{},{"to":"cancel"}]})"));
  state.cards.push_back(card);
  answer_card(state, gate::Text{"이름"});
  EXPECT_EQ(state.cards.size(), 1u) << "an upload consent takes no typed name";
  // The first entry of picks is an empty object, so the body holds the decision and nothing else.
  answer_card(state, gate::Chosen{0});
  ev::CardRetry retry = next<ev::CardRetry>();
  EXPECT_EQ(posted(path), parsed(R"({"decision":"go"})"));
  EXPECT_EQ(retry.error, "선택을 보내지 못했습니다: 안 됨");
  EXPECT_FALSE(retry.typed_text);
  EXPECT_TRUE(retry.card.returned);
  EXPECT_FALSE(retry.card.sending);
}

TEST_F(CardAnswers, ActionReplyCanOpenAProjectOrBringANewCard) {
  const std::string path = "/api/namespaces/7/turns/3/actions/1";
  server.on("POST", path,
            testing_support::sequence(
                {json_answer(R"({"action":{"open":{"project_id":-4,"project":"팀"},"moved":1}})"),
                 json_answer(R"({"action":{"status":"card","kind":"upload_consent",
                                 "message":"올릴까요?","summary":{"files":2,"bytes":2048}}})"),
                 json_answer(R"({"action":{"status":"card","kind":"project_pick"}})")}));
  const Value pick_ask = parsed(R"({"kind":"project_pick","turn_id":3,"idx":1,
      "options":["가"],"picks":[{"project_id":9}]})");
  state.cards.push_back(new_card(true, 0, pick_ask));
  answer_card(state, gate::Chosen{0});
  ev::CardActionDone opened = next<ev::CardActionDone>();
  // The negative project id survives as text instead of being dropped or turned into 0.
  EXPECT_EQ(opened.open_project, "-4");
  EXPECT_EQ(opened.project_name, "팀");
  EXPECT_TRUE(opened.keep_conversation);
  EXPECT_FALSE(opened.card);

  state.cards.push_back(new_card(true, 0, pick_ask));
  answer_card(state, gate::Chosen{0});
  ev::CardActionDone consent = next<ev::CardActionDone>();
  ASSERT_TRUE(consent.card);
  EXPECT_TRUE(card_is_pick(*consent.card));
  // Searching with rfind from position 0 tests for a prefix only, so the text after the counts is
  // left open. The 2048 bytes are shown as 2KB.
  EXPECT_EQ(consent.card->ask.find("question")
                ->as_string()
                .rfind("폴더 업로드 확인 · 올릴까요? 올림 2개 · 2KB.", 0),
            0u);
  EXPECT_EQ(consent.card->id, 0u) << "the card's negative id is no ask id";

  state.cards.push_back(new_card(true, 0, pick_ask));
  answer_card(state, gate::Chosen{0});
  ev::CardActionDone same = next<ev::CardActionDone>();
  ASSERT_TRUE(same.card) << "the same kind of card is shown again";
  EXPECT_FALSE(same.card->sending);
  // The third reply carries no options or picks, yet the card has the complete original ask and
  // can be answered again.
  EXPECT_EQ(same.card->ask, pick_ask);
}

TEST_F(CardAnswers, NothingHappensWithoutANamespaceOrWhileSending) {
  add_approval();
  // The two guards are tried one at a time: first no namespace, then, with it restored, a card
  // already sending. Neither call may reach the server.
  state.namespace_id.reset();
  answer_card(state, gate::Reject{});
  state.namespace_id = 7;
  state.cards.front().sending = true;
  answer_card(state, gate::Reject{});
  EXPECT_EQ(state.cards.size(), 1u);
  EXPECT_EQ(server.count("POST", kAnswerPath), 0u);
}

TEST(FollowForwarder, AsksBecomeCardsAndTheRunStartsItsStream) {
  auto [tx, rx] = event_channel();
  // Set by the callback, which runs inside the forward call, so it can be checked right afterwards
  // without waiting.
  std::optional<uint64_t> run;
  auto forward = follow_forwarder(tx, [&](uint64_t id) { run = id; });
  namespace f = orvo::chat::follow;
  EXPECT_EQ(forward(f::ApprovalAsk{parsed(R"({"id":11,"detail":{"cmd":"rm x"}})")}),
            orvo::chat::AskVerdict::Keep);
  forward(f::QuestionAsk{parsed(R"({"id":-3,"question":"?"})")});
  forward(f::StepFailed{"읽기", true});
  forward(f::ServerRestarting{});
  forward(f::Running{77});
  EXPECT_EQ(run, 77u);

  // Nothing here waits: the forwarder posts before it returns, so try_recv finds the events in the
  // order of the calls.
  auto opened = std::get<ev::CardOpened>(*rx.try_recv());
  EXPECT_FALSE(opened.card.is_question);
  EXPECT_EQ(opened.card.id, 11u);
  auto question = std::get<ev::CardOpened>(*rx.try_recv());
  EXPECT_TRUE(question.card.is_question);
  EXPECT_EQ(question.card.id, 0u) << "an id that is no non-negative integer is 0";
  auto step = std::get<ev::StepUpdate>(*rx.try_recv()).step;
  EXPECT_EQ(step, (Step{"", "읽기", false, true, false}));
  auto notice = std::get<ev::Notice>(*rx.try_recv());
  EXPECT_EQ(notice.text, "서버가 다시 시작되는 중이라 기다립니다");
  EXPECT_EQ(notice.level, kNoticeError);
  EXPECT_FALSE(rx.try_recv()) << "the run's start posts nothing itself";
}

}  // namespace
}  // namespace tui
