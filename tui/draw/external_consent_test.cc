/*
 * Tests the consent decision, the record it builds, the accepted answers and the model lookup. The
 * decision tests pass JSON rows through check, which fills in a common set of arguments, and then
 * look at which alternative of ConsentCheck comes back. The lookup test runs against a local test
 * server whose answers it sets, so it covers the request target and an error status as well.
 */
#include "tui/draw/external_consent.h"

#include <gtest/gtest.h>

#include "testing/chat_routes.h"
#include "testing/server.h"
#include "tui/draw/consent_notice.h"

namespace tui::draw {
namespace {

using remote::json::Value;

Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

// The defaults describe an interactive run in a local folder with nothing remembered and no option
// given, so each test names just what it changes. The namespace is fixed at 100, which shows up in
// keys such as "gpt@ns:100".
ConsentCheck check(std::string_view row, std::optional<std::string> folder = "/home/kim/app",
                   std::map<std::string, uint64_t> remembered = {}, bool allow = false,
                   bool interactive = true) {
  return external_consent_check(parse(row), 100, folder, remembered, allow, interactive);
}

TEST(ExternalConsent, OnlyAModelThatNeedsConfirmingAndIsNotRefusedAsks) {
  // Types matter here: "allowed": "no" is not the boolean false and therefore still asks, while
  // "needs_confirm": "true" is not the boolean true and does not ask.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"id":"m","needs_confirm":true})", true},
      {R"({"id":"m","needs_confirm":true,"allowed":true})", true},
      {R"({"id":"m","needs_confirm":true,"allowed":"no"})", true},
      {R"({"id":"m","needs_confirm":true,"allowed":false})", false},  // the server decides
      {R"({"id":"m","needs_confirm":false,"provider":{"name":"Outside"}})", false},
      {R"({"id":"m"})", false},
      {R"({"id":"m","needs_confirm":"true"})", false},
  };
  for (const auto& [row, asks] : cases) {
    const ConsentCheck c = check(row);
    if (asks) {
      EXPECT_TRUE(std::holds_alternative<NeedsConsent>(c)) << row;
    } else {
      // std::get throws when another alternative is held, so a wrong outcome fails the test here
      // too.
      EXPECT_EQ(std::get<Confirmed>(c), Confirmed{false}) << row;
    }
  }
  EXPECT_EQ(std::get<Confirmed>(external_consent_check(std::nullopt, 100, {}, {}, false, true)),
            Confirmed{false})
      << "no row: nothing to ask";
}

TEST(ExternalConsent, TheRecordNamesModelDestinationAndPlace) {
  struct Case {
    std::string_view row;
    std::string label;
    std::string destination;
  };
  // The label is the chat's model label: "label" with a "provider", else a
  // name made from "model"; a commercial tier adds " · 상용 모델".
  const Case cases[] = {
      {R"({"id":"gpt","needs_confirm":true,"label":"GPT 5","provider":"x","tier":"commercial","key":{"provider":"azure","label":"회사"}})",
       "GPT 5", "Azure OpenAI (내 키 · 회사)"},
      {R"({"id":"gpt","needs_confirm":true,"label":"G","provider":"x","key":{"provider":"Azure"}})",
       "G", "Azure (내 키)"},
      {R"({"id":"gpt","needs_confirm":true,"tier":"commercial","provider":{"name":"Outside"}})",
       "gpt", "Outside"},
      {R"({"id":"gpt","needs_confirm":true,"label":"G","provider":"x","hosted_at":"eu\u202e"})",
       "G", "eu\\u{202E}"},
      {R"({"id":"gpt","needs_confirm":true,"label":"G","provider":null})", "gpt",
       "서버에 등록한 외부 공급자"},
  };
  for (const Case& c : cases) {
    const auto ask = std::get<NeedsConsent>(check(c.row));
    EXPECT_EQ(ask.record.model_label, c.label) << c.row;
    EXPECT_EQ(ask.record.destination, c.destination) << c.row;
    EXPECT_EQ(ask.record.key, "gpt@/home/kim/app");
    EXPECT_EQ(ask.record.folder, "/home/kim/app");
  }
  // The same row without a folder moves the key from the path to the namespace, and the notice
  // names the virtual environment instead.
  const auto vm = std::get<NeedsConsent>(check(cases[0].row, std::nullopt));
  EXPECT_EQ(vm.record.key, "gpt@ns:100");
  EXPECT_EQ(vm.record.folder, std::nullopt);
  EXPECT_EQ(
      consent_notice_lines(vm.record)[2],
      "전송 내용: 질문, 대화 내용, 서버 내 가상 실행 환경에서 읽은 파일 내용, 명령 실행 결과");
}

TEST(ExternalConsent, AgreementsAreKeptPerPlace) {
  const std::string_view row = R"({"id":"m","needs_confirm":true,"label":"M"})";
  // The agreement is stored under model and folder. Another folder, or no folder at all, produces
  // a different key and has to ask again.
  const std::map<std::string, uint64_t> agreed = {{"m@/home/kim/app", 1700000000}};
  EXPECT_EQ(std::get<Confirmed>(check(row, "/home/kim/app", agreed)), Confirmed{true});
  EXPECT_TRUE(std::holds_alternative<NeedsConsent>(check(row, "/home/kim/other", agreed)));
  EXPECT_TRUE(std::holds_alternative<NeedsConsent>(check(row, std::nullopt, agreed)));
  // Nothing is remembered for this folder, so the true flag comes from the option alone.
  EXPECT_EQ(std::get<Confirmed>(check(row, "/x", {}, /*allow=*/true)), Confirmed{true});
}

TEST(ExternalConsent, NobodyToAskRefusesNamingThePlace) {
  const std::string_view row =
      R"({"id":"m","needs_confirm":true,"label":"M","provider":{"name":"P"}})";
  // The message names the kind of place, not the path "/w", so a run without a folder differs from
  // this one just in that word.
  const auto local = std::get<Refused>(check(row, "/w", {}, false, false));
  EXPECT_EQ(
      local.error.render(),
      "외부 모델 M(P)에 전송하지 않았습니다. 사용자가 응답할 수 없는 실행이라 전송 동의를 받을 수 "
      "없습니다. 질문과 로컬 폴더의 파일 내용 전송을 허용하려면 --allow-external 옵션을 붙여 다시 "
      "실행하십시오.");
  const auto vm = std::get<Refused>(check(row, std::nullopt, {}, false, false));
  EXPECT_NE(vm.error.render().find("질문과 작업 환경의 파일 내용"), std::string::npos);
}

TEST(ExternalConsent, YesAnswers) {
  // Each row holds the answer, whether the terminal is plain, and the expected result. "1" appears
  // twice because it counts on a plain terminal only, and " y " shows that blanks around the
  // answer are dropped.
  const std::tuple<std::string_view, bool, bool> cases[] = {
      {" y ", true, true}, {"예", true, true},   {"ㅛ", true, true},   {"Y", true, true},
      {"yes", true, true}, {"YES", true, false}, {"Yes", true, false}, {"1", true, true},
      {"1", false, false}, {"2", true, false},   {"n", true, false},   {"", true, false},
  };
  for (const auto& [answer, plain, yes] : cases)
    EXPECT_EQ(is_yes_answer(answer, plain), yes) << answer << " plain=" << plain;
}

TEST(FetchModelEntry, TheFirstRowWithThatIdOrNone) {
  testing_support::TestServer server;
  testing_support::ChatServer chat(server);
  // Two rows share the id "m", and n tells them apart: 1 is expected because the first match wins.
  // The row without an id is there for the empty-id lookup below.
  chat.set_models(R"({"models":[{"label":"no id"},{"id":"m","n":1},{"id":"m","n":2}]})");
  const auto c = orvo::client::new_client(server.url(), "orvo_session=t", 5).value();
  int notices = 0;
  const auto row = fetch_model_entry(c, 100, "m", [&] { ++notices; });
  ASSERT_TRUE(row.has_value());
  // The outer value says the request worked, the inner one that a row was found; both must hold
  // before the row is read.
  ASSERT_TRUE(row->has_value());
  EXPECT_EQ(row->value().find("n")->as_unsigned(), 1u);
  EXPECT_EQ(server.requests("GET", "/api/models").at(0).target, "/api/models?ns=100");
  const auto empty_id = fetch_model_entry(c, 100, "", [] {}).value();
  ASSERT_TRUE(empty_id.has_value()) << "a row without an id counts as the empty id";
  EXPECT_EQ(empty_id->find("label")->as_string(), "no id");
  // Ids are compared with case, so "M" finds nothing, and that is an empty result, not an error.
  EXPECT_EQ(fetch_model_entry(c, 100, "M", [] {}).value(), std::nullopt);

  // An error status must surface as an error carrying the server's own message, and must not look
  // like a missing model.
  server.on("GET", "/api/models", testing_support::error_answer(403, "권한 없음"));
  const auto refused = fetch_model_entry(c, 100, "m", [] {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "권한 없음");
  // The counter belongs to the first fetch, which was answered at once and so had no reason to
  // call the notice.
  EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace tui::draw
