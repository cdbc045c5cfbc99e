/*
 * Checks the consent decision as a table, then the notice text and the answers taken as yes, then
 * whole sends against a test server. The send tests share a fixture whose single model needs
 * consent, and each changes only what its case depends on: the interactive flag, the allow flag or
 * the model list. Counting POSTs to the turns path shows whether a message left the client.
 */
#include "chat/send.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chat/model_consent.h"
#include "chat/test_chat.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/turn_script.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

TEST(ExternalConsent, Decision) {
  // The row names openai as provider but carries a key at azure; the refusal text below must name
  // the key's destination, since that is where the content would go.
  const Value row = test::parse(
      R"({"id":"gpt","label":"GPT","provider":"openai","tier":"commercial","needs_confirm":true,
                                     "key":{"provider":"azure","label":"팀 키"}})");
  // A key joins the model id with the folder, or with "ns:" and the namespace id when there is no
  // folder. A yes for /w therefore doesn't cover /other.
  const std::map<std::string, uint64_t> remembered{{"gpt@/w", 1}};
  struct Case {
    std::optional<Value> row;
    std::optional<std::string> folder;
    bool allow, interactive;
    std::string want;  // "confirmed:0/1", "ask:{key}", or the error
  } cases[] = {
      {std::nullopt, "/w", false, false, "confirmed:0"},
      {test::parse(R"({"id":"m","needs_confirm":false})"), "/w", false, false, "confirmed:0"},
      {test::parse(R"({"id":"m","needs_confirm":true,"allowed":false})"), "/w", false, false,
       "confirmed:0"},
      {row, "/w", true, false, "confirmed:1"},
      {row, "/w", false, true, "confirmed:1"},
      {row, "/other", false, true, "ask:gpt@/other"},
      {row, std::nullopt, false, true, "ask:gpt@ns:100"},
      {row, "/w", false, false,
       "외부 모델 GPT(Azure OpenAI (내 키 · 팀 키))에 전송하지 않았습니다. 사용자가 응답할 수 없는 "
       "실행이라 "
       "전송 동의를 받을 수 없습니다. 질문과 로컬 폴더의 파일 내용 전송을 허용하려면 "
       "--allow-external "
       "옵션을 붙여 다시 실행하십시오."},
      {test::parse(R"({"id":"x","needs_confirm":true,"provider":{"name":"Azure"}})"), std::nullopt,
       false, false,
       "외부 모델 x(Azure)에 전송하지 않았습니다. 사용자가 응답할 수 없는 실행이라 전송 동의를 "
       "받을 수 "
       "없습니다. 질문과 작업 환경의 파일 내용 전송을 허용하려면 --allow-external 옵션을 붙여 다시 "
       "실행하십시오."},
  };
  // The rows pin the order of the decision. No row, no need to confirm, or "allowed" false passes
  // without the export flag. Next the allow option passes with it, even when nobody can answer. A
  // remembered yes counts only in an interactive run: the same "/w" row is confirmed when
  // interactive and refused when not.
  for (const Case& c : cases) {
    const ConsentCheck check =
        external_consent_check(c.row, 100, c.folder, remembered, c.allow, c.interactive);
    std::string got;
    if (const auto* ok = std::get_if<Confirmed>(&check)) {
      got = ok->export_confirmed ? "confirmed:1" : "confirmed:0";
    } else if (const auto* ask = std::get_if<NeedsConsent>(&check)) {
      got = "ask:" + ask->record.key;
    } else {
      got = std::get<Refused>(check).error.render();
    }
    EXPECT_EQ(got, c.want) << (c.row ? remote::json::to_compact_text(*c.row) : "none");
  }
}

TEST(ExternalConsent, NoticeLinesAndYes) {
  EXPECT_EQ(
      consent_notice_lines({"k", "GPT", "OpenAI", "/w"}),
      (std::vector<std::string>{"모델: GPT", "전송 대상: OpenAI",
                                "전송 내용: 질문, 대화 내용, 로컬 폴더(/w)에서 읽은 파일 내용, "
                                "명령 실행 결과"}));
  // With both variables unset the process counts as a classic console, where "1" is accepted as
  // yes. "ㅛ" is what the Y key types in the Korean layout. Blanks around an answer are dropped,
  // but case matters: "yes" and "Y" pass, "Yes" and "YES" don't.
  testing_support::ScopedEnv plain{{{"WT_SESSION", std::nullopt}, {"TERM_PROGRAM", std::nullopt}}};
  for (const char* yes : {"yes", " y ", "Y", "예", "ㅛ", "1"})
    EXPECT_TRUE(is_yes_answer(yes)) << yes;
  for (const char* no : {"", "n", "2", "Yes", "YES", "네"}) EXPECT_FALSE(is_yes_answer(no)) << no;
  // TERM_PROGRAM being set, even to an empty value, ends the classic console case, so "1" no
  // longer means yes.
  testing_support::ScopedEnv terminal{{{"TERM_PROGRAM", ""}}};
  EXPECT_FALSE(is_yes_answer("1"));
}

// Sending from the line chat: the model row of a model that needs consent,
// the card, and the turn.
class SendTest : public test::ServerTest {
 protected:
  SendTest() {
    chat.set_models(R"({"default":"gpt","models":[{"id":"gpt","label":"GPT","needs_confirm":true,
                        "provider":{"name":"OpenAI"}}]})");
    state.client = std::make_shared<client::Client>(c);
    state.namespace_id = 100;
    state.io = ChatIo{&in, &out, &err};
    // Work on the server has no local folder, so consent and conversation are both keyed by the
    // namespace.
    state.vm = true;
  }
  std::istringstream in;
  std::ostringstream out, err;
  ChatState state;
  testing_support::TempDir config;
  // Must stay declared after config, whose path it reads while being built. WT_SESSION is set so
  // that the classic console hints and answers don't apply.
  testing_support::ScopedEnv env{
      {{"ORVO_CONFIG_DIR", config.path()}, {"WT_SESSION", "1"}, {"TERM_PROGRAM", std::nullopt}}};
  testing_support::TurnScript turns{server, 100};
};

// Neither interactive nor allowed in advance, so the decision is a refusal and the card is never
// shown.
TEST_F(SendTest, NobodyToAskFailsBeforeAnyTurn) {
  Result<bool> r = send_message(state, "안녕");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().render().starts_with("외부 모델 GPT(OpenAI)에 전송하지 않았습니다."))
      << r.error().render();
  EXPECT_EQ(server.count("POST", "/api/namespaces/100/turns"), 0u);
}

TEST_F(SendTest, RefusedConsentSendsNothing) {
  // Interactive, but standard output of the test is no console: nobody can answer.
  state.interactive = true;
  // Only the failure and the missing POST are checked. If standard output were a console, the card
  // would read the empty input stream and take that as no, so the outcome would be the same.
  Result<bool> r = send_message(state, "안녕");
  ASSERT_FALSE(r);
  EXPECT_EQ(server.count("POST", "/api/namespaces/100/turns"), 0u);
}

TEST_F(SendTest, AllowedExternalSendsWithTheConsentAndRemembersTheConversation) {
  state.allow_external = true;
  turns.script_turn({.conversation = 7, .turn = 70, .steps = {{.state = "done"}}});
  // Replaces the pauses between polls, so the test doesn't wait in real time.
  state.pacing.sleep = [](std::chrono::milliseconds) {};
  Result<bool> r = send_message(state, "안녕");
  ASSERT_TRUE(r) << r.error().render();
  // False means that the turn ran to its end without being stopped.
  EXPECT_FALSE(*r);
  EXPECT_EQ(state.conversation, 7);
  // The memo key is the namespace id as text.
  EXPECT_EQ(state.memo.conv.at("100"), 7);
  EXPECT_EQ(state.last_run_state, "done");
  EXPECT_FALSE(state.stop->busy);
  const auto posts = turns.turn_posts();
  ASSERT_EQ(posts.size(), 1u);
  // The model is the server's default, as none was chosen. No conversation is sent because none
  // was open yet, and the allow option alone set export_confirmed.
  EXPECT_EQ(remote::json::to_compact_text(posts[0].json()),
            R"({"export_confirmed":true,"model":"gpt","text":"안녕"})");
}

// Replaces the fixture's list with one that has no default and no models, so the send ends before
// consent is looked at.
TEST_F(SendTest, NoModelAtAll) {
  chat.set_models(R"({"models":[]})");
  Result<bool> r = send_message(state, "안녕");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(),
            "사용할 수 있는 모델이 없습니다. 관리자에게 모델 권한을 요청하십시오.");
}

}  // namespace
}  // namespace orvo::chat
