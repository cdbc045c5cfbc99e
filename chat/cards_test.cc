/*
 * Plays whole cards through a console made of string streams and a local server, then checks what
 * was printed, what was posted and what the card returned. Time comes from a clock that moves when
 * it is read, so the 800 ms rule is tested without waiting. The environment decides whether 1 and
 * 2 count as yes and no, so the fixture sets it and does not take it from the machine running the
 * tests.
 */
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "chat/approval_card.h"
#include "chat/question_card.h"
#include "chat/test_chat.h"
#include "testing/scoped_env.h"

namespace orvo::chat {
namespace {

using remote::json::Value;
using std::chrono::milliseconds;

// A console for one card: typed lines, what it printed, the answers the
// server received, and a clock on which each answer comes a second after
// its prompt unless a test says otherwise.
class CardTest : public test::ServerTest {
 protected:
  CardTest() {
    server.on("POST", "/api/namespaces/100/asks/(\\d+)/answer",
              [this](const testing_support::SeenRequest& r) {
                posted.push_back(r.captures[0] + " " + remote::json::to_compact_text(r.json()));
                return reply;
              });
    state.client = std::make_shared<client::Client>(c);
    state.namespace_id = 100;
    state.io = ChatIo{&in, &out, &err};
    // Reports waiting keys once: the exchange clears the mark, so a later flush in the same card
    // finds nothing.
    state.flush_input = [this] { return std::exchange(pending, false); };
    // Each reading uses up one gap. read_card_answer reads before the prompt and after the line,
    // so gaps go in pairs, the second being the time taken to answer.
    state.pacing.now = [this] {
      if (!gaps.empty()) {
        now += gaps.front();
        gaps.pop_front();
      } else {
        now += milliseconds(1000);  // each answer a second after its prompt
      }
      return now;
    };
  }
  void type(std::string text) {
    // Reading to the end leaves the stream's end mark set; without clear the new text would not be
    // read.
    in.clear();
    in.str(std::move(text));
  }
  std::string shown() { return out.str(); }

  std::istringstream in;
  std::ostringstream out, err;
  ChatState state;
  bool pending = false;
  std::chrono::steady_clock::time_point now{};
  std::deque<milliseconds> gaps;
  testing_support::Answer reply = testing_support::json_answer("{}");
  std::vector<std::string> posted;
  // Korean input on a plain console gives "1" and "2" their meaning.
  testing_support::ScopedEnv plain_console{
      {{"WT_SESSION", std::nullopt}, {"TERM_PROGRAM", std::nullopt}}};
};

const char* kChoice = R"({"id":4,"question":"어느 쪽?","options":["가","나"],"default":"나"})";

TEST_F(CardTest, PlainQuestionAnswers) {
  // 0, 3 and -2 name neither of the two options, so they are sent as typed; +1 and a padded 2 pick
  // labels.
  struct Case {
    std::string typed, posted;
  } cases[] = {
      {"\n", R"(4 {"answer":"나"})"},    {"1\n", R"(4 {"answer":"가"})"},
      {" 2 \n", R"(4 {"answer":"나"})"}, {"+1\n", R"(4 {"answer":"가"})"},
      {"-2\n", R"(4 {"answer":"-2"})"},  {"0\n", R"(4 {"answer":"0"})"},
      {"3\n", R"(4 {"answer":"3"})"},    {"다른 답\n", R"(4 {"answer":"다른 답"})"},
  };
  for (const Case& c : cases) {
    posted.clear();
    type(c.typed);
    EXPECT_EQ(question_card(state, test::parse(kChoice)), true) << c.typed;
    EXPECT_EQ(posted, std::vector<std::string>{c.posted}) << c.typed;
  }
  // The output holds the cards of all rows, and its start is that of the first. The ask gives no
  // timeout_s, hence 90 seconds.
  EXPECT_TRUE(
      shown().starts_with("\n하나를 선택하십시오: 어느 쪽?\n  [1] 가\n  [2] 나 (기본)\n  90초 안에 "
                          "응답이 없으면 '나' 로 계속합니다. 번호나 직접 입력한 응답을 받고, "
                          "빈 줄은 기본값입니다.\n응답: "))
      << shown();
}

TEST_F(CardTest, EmptyAnswerRefusedWhenItMustBeAnsweredOrKeysWerePending) {
  type("\n2\n");
  EXPECT_EQ(question_card(state, test::parse(R"({"id":4,"question":"q","options":["가","나"],
                                                   "must_answer":true})")),
            true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(4 {"answer":"나"})"});
  EXPECT_TRUE(test::take_lines(out).size() > 0);

  posted.clear();
  // kChoice has a default, yet with keys pending a blank line may have been typed before the card,
  // so it is refused and 1 is read next.
  pending = true;
  type("\n1\n");
  EXPECT_EQ(question_card(state, test::parse(kChoice)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(4 {"answer":"가"})"});
  const std::string text = shown();
  EXPECT_NE(text.find("  질문이 표시되기 전에 입력한 내용은 무시했습니다. 위 선택지를 읽고 번호나 "
                      "응답을 다시 입력하십시오.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  번호나 응답을 입력하십시오. 빈 줄은 입력할 수 없습니다.\n"),
            std::string::npos);
}

TEST_F(CardTest, AnswerWithin800msOfThePromptIsIgnored) {
  // The first answer comes 799 ms after its prompt and is dropped; the second comes at exactly 800
  // and counts, so 나 is posted.
  gaps = {milliseconds(0), milliseconds(799), milliseconds(0), milliseconds(800)};
  type("1\n2\n");
  EXPECT_EQ(question_card(state, test::parse(kChoice)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(4 {"answer":"나"})"});
  EXPECT_NE(shown().find("  질문이 표시되기 전의 입력이므로 무시했습니다. 선택지를 확인하고 다시 "
                         "응답하십시오.\n응답: "),
            std::string::npos)
      << shown();
}

TEST_F(CardTest, EndOfInputSettlesWithoutAnAnswer) {
  type("");
  EXPECT_EQ(question_card(state, test::parse(kChoice)), true);
  EXPECT_TRUE(posted.empty());
}

TEST_F(CardTest, UndeliveredAnswerIsReportedForAnotherTry) {
  reply = testing_support::error_answer(409, "이미 닫혔습니다", "ask_closed");
  type("1\n");
  // A refused post gives false, so the caller can tell it from a settled card.
  EXPECT_EQ(question_card(state, test::parse(kChoice)), false);
  EXPECT_NE(shown().find("  응답을 보내지 못했습니다: 이미 닫혔습니다\n"), std::string::npos)
      << shown();
}

TEST_F(CardTest, TimeoutHint) {
  // A fraction or a text is no usable timeout and falls back to 90 seconds.
  for (auto [timeout, seconds] : std::vector<std::pair<std::string, std::string>>{
           {"30", "30"}, {"1.5", "90"}, {"\"x\"", "90"}}) {
    out.str("");
    type("\n");
    (void)question_card(
        state, test::parse(R"({"id":4,"question":"q","default":"d","timeout_s":)" + timeout + "}"));
    EXPECT_NE(shown().find("  " + seconds + "초 안에 응답이 없으면 'd' 로 계속합니다."),
              std::string::npos)
        << timeout;
  }
}

TEST_F(CardTest, ScopeChoice) {
  const char* scope = R"({"id":8,"kind":"scope","question":"범위?","options":["화면 A","화면 B"]})";
  // A blank line settles this scope card without a post, unlike the plain question above, where it
  // sends the default.
  type("\n");
  EXPECT_EQ(question_card(state, test::parse(scope)), true);
  EXPECT_TRUE(posted.empty());

  reply = testing_support::json_answer(R"({"turn_id":71})");
  type("2\n");
  EXPECT_EQ(question_card(state, test::parse(scope)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(8 {"answer":"화면 B"})"});
  EXPECT_EQ(state.followup_turn.take(), 71);
}

TEST_F(CardTest, FormOfSeveralQuestions) {
  // The lines go to the questions in turn: 1,2 picks a and b, the blank one is refused, 2 2 stays
  // text as one choice is allowed, and +1 picks 지금. The option 3 is neither a text nor an object
  // with a label, so it is not listed.
  type("1,2\n\n2 2\n+1\n");
  const Value ask = test::parse(R"({"id":9,"kind":"ask","detail":{"questions":[
      {"question":"무엇을?","header":"범위","multiple":true,
       "options":[{"label":"a","description":"첫째"},"b",3]},
      {"question":"어떻게?","multiple":false,"options":["x","y"]},
      {"question":"언제?","options":["지금"]}]}})");
  EXPECT_EQ(question_card(state, ask), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(9 {"answers":[["a","b"],["2 2"],["지금"]]})"});
  const std::string text = shown();
  EXPECT_NE(text.find("\n질문 1/3 범위 · 무엇을?\n  [1] a — 첫째\n  [2] b\n  번호를 쉼표로 구분해"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n질문 3/3 언제?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  번호나 응답을 입력하십시오. 빈 줄은 입력할 수 없습니다.\n"),
            std::string::npos);
}

const char* kDanger = R"({"id":5,"options":["이번만 허용","이 명령은 계속 허용","거절"],
    "detail":{"cmd":"rm -rf /","cwd":"/w","host":"desk","mode":"ask"}})";
const char* kPlain = R"({"id":5,"options":["이번만 허용","이 명령은 계속 허용","거절"],
    "detail":{"cmd":"ls -l","cwd":"/w"}})";
const char* kSystem = R"({"id":5,"options":["이번만 허용","이 명령은 계속 허용","거절"],
    "detail":{"cmd":"apt install x","system_change":"패키지 설치"}})";
const char* kMail = R"({"id":5,"options":["이번만 허용","거절"],
    "detail":{"kind":"mail","cmd":"안녕하세요\n끝","account":"me@x"}})";

TEST_F(CardTest, ApprovalDefaultsAndAnswers) {
  // ㅜ is on the N key of the Korean keyboard, so it counts as no. kSystem carries the remember
  // option, yet its prompt lacks it; a is then no answer and y is read.
  struct Case {
    const char* ask;
    std::string typed, prompt, posted;
  } cases[] = {
      {kDanger, "\n", "  허용하시겠습니까? [y/a(계속 허용)/N/다른 지시] ", "거절"},
      {kPlain, "\n", "  허용하시겠습니까? [Y/a(계속 허용)/n/다른 지시] ", "이번만 허용"},
      {kPlain, "a\n", "", "이 명령은 계속 허용"},
      {kPlain, "ㅜ\n", "", "거절"},
      {kPlain, "1\n", "", "이번만 허용"},
      {kPlain, "2\n", "", "거절"},
      {kSystem, "\n", "  허용하시겠습니까? [y/N/다른 지시] ", "거절"},
      {kSystem, "a\ny\n", "", "이번만 허용"},  // remember is never offered
      {kMail, "\n", "  허용하시겠습니까? [y/N/다른 지시] ", "거절"},
      {kMail, "예\n", "", "이번만 허용"},
  };
  for (const Case& c : cases) {
    posted.clear();
    out.str("");
    type(c.typed);
    EXPECT_EQ(approval_card(state, test::parse(c.ask)), true) << c.typed;
    EXPECT_EQ(posted, std::vector<std::string>{R"(5 {"answer":")" + c.posted + R"("})"})
        << c.ask << " " << c.typed;
    // A row with an empty prompt passes this check whatever was shown; it tests the posted answer
    // alone.
    EXPECT_NE(shown().find(c.prompt), std::string::npos) << shown();
  }
}

TEST_F(CardTest, ApprovalHintsAndAnotherInstruction) {
  const char* no_remember = R"({"id":5,"options":["이번만 허용","거절"],"detail":{"cmd":"ls"}})";
  // The ask has no option to remember, so a is refused; x is a single letter, too short for an
  // instruction; ok has two, so the ask is rejected and ok is kept as the next instruction.
  type("a\nx\nok\n");
  EXPECT_EQ(approval_card(state, test::parse(no_remember)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(5 {"answer":"거절"})"});
  EXPECT_EQ(state.next_instruction.take(), "ok");
  const std::string text = shown();
  EXPECT_NE(
      text.find("  y(예)·n(아니오) 가운데 하나로, 또는 두 글자 이상의 다른 지시로 응답하십시오.\n"),
      std::string::npos);
  EXPECT_NE(
      text.find(
          "  아니오로 응답했습니다. 진행 중인 작업이 끝나면 이 글을 다음 지시로 보냅니다: ok\n"),
      std::string::npos)
      << text;

  // In Windows Terminal "1" is no answer.
  testing_support::ScopedEnv windows_terminal{{{"WT_SESSION", "1"}}};
  posted.clear();
  out.str("");
  type("1\nn\n");
  EXPECT_EQ(approval_card(state, test::parse(kPlain)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(5 {"answer":"거절"})"});
  EXPECT_EQ(shown().find("한글 입력 상태에서는"), std::string::npos);
}

TEST_F(CardTest, ApprovalEndOfInputRejects) {
  // Unlike a question, an approval posts a rejection when the input ends, so the ask is not left
  // without an answer.
  type("");
  EXPECT_EQ(approval_card(state, test::parse(kPlain)), true);
  EXPECT_EQ(posted, std::vector<std::string>{R"(5 {"answer":"거절"})"});
}

TEST_F(CardTest, ApprovalShowsWhatReallyRuns) {
  type("n\n");
  EXPECT_EQ(approval_card(state, test::parse(kDanger)), true);
  const std::string text = shown();
  // The host line shows an empty place between two dots, since this ask names no shell.
  for (const char* line : {
           "\n이 컴퓨터에서 명령 실행을 허용하시겠습니까?\n",
           "  명령:     rm -rf /\n",
           "  작업 위치: /w\n",
           "  desk ·  · 실행 권한: 실행 전 승인. 모델의 설명이 아니라 실제로 실행할 명령입니다. "
           "응답할 "
           "때까지 대기합니다.\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  }
  EXPECT_NE(text.find("  실수 한 번의 값이 큰 명령이라 기본이 아니오입니다("), std::string::npos)
      << text;

  out.str("");
  type("n\n");
  EXPECT_EQ(approval_card(state, test::parse(kMail)), true);
  // The mail's text comes in cmd; its second line is indented to stand under the first.
  EXPECT_NE(shown().find("  메일:     안녕하세요\n            끝\n"), std::string::npos) << shown();
  EXPECT_NE(shown().find("  기본이 아니오입니다. Enter 는 보내지 않음, 보내려면 y.\n"),
            std::string::npos);
}

TEST(VisibleCommand, NothingOfTheCommandIsInvisible) {
  // Blanks at the end, a tab and a line break would not be seen in a terminal, so each gets a
  // sign; the blank inside "echo a" stays as it is.
  EXPECT_EQ(visible_command_text("echo a\tb  "), "echo a⇥b␣␣");
  EXPECT_EQ(visible_command_text("one\ntwo"), "one⏎\n            two");
}

}  // namespace
}  // namespace orvo::chat
