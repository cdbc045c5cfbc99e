/*
 * Checks the card as a whole when there is no summary, and the question, options and picks when
 * there is one. The summary cases sit on the edges of the text rules: rounding of KB, zero counts
 * and the long-upload warning.
 */
#include "chat/upload_consent.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using test::parse;

TEST(UploadConsentCard, WithoutSummary) {
  // The JSON escape yields a real control character, which the card must show as visible text. The
  // id follows from 3 * 64 + 1 = 193, whose complement is -194.
  const json::Value card = upload_consent_card(parse(R"({"message":"분석\u0007할까요?"})"), 3, 1);
  EXPECT_EQ(card, parse(R"({"id":-194,"idx":1,"kind":"upload_consent","must_answer":true,
      "options":["올리고 분석","취소"],"picks":[{},{"to":"cancel"}],
      "question":"폴더 업로드 확인 · 분석\\u{0007}할까요?","turn_id":3})"));
}

TEST(UploadConsentCard, SummaryCounts) {
  // The first case has a path but a count of 0, so no list appears. 4999 files give no warning and
  // 5000 do.
  struct Case {
    const char* summary;
    const char* question;
  } cases[] = {
      {R"({"files":3,"bytes":1023,"secrets":0,"secret_paths":[".env"],"hits":0,"masked":0})",
       "폴더 업로드 확인 · 올릴까요? 올림 3개 · 0KB. 비밀로 보여 뺌 0개. 내용에 비밀이 보여 뺌 "
       "0개. "
       "값을 가림 0개."},
      {R"({"files":4999,"bytes":2048,"secrets":2,"secret_paths":[".env","id_rsa"],"hits":1,
           "hit_paths":["conf.yml"],"masked":4,"tool_dirs":["node_modules",".venv"]})",
       "폴더 업로드 확인 · 올릴까요? 올림 4999개 · 2KB. 비밀로 보여 뺌 2개(.env, id_rsa). 내용에 "
       "비밀이 보여 뺌 1개(conf.yml). 값을 가림 4개. node_modules, .venv 폴더는 제외합니다."},
      {R"({"files":5000,"bytes":-1})",
       "폴더 업로드 확인 · 올릴까요? 올림 5000개 · 0KB. 비밀로 보여 뺌 0개. 내용에 비밀이 보여 뺌 "
       "0개. 값을 가림 0개. 파일이 많아 업로드에 시간이 오래 걸릴 수 있습니다."},
  };
  for (const Case& c : cases) {
    const json::Value card = upload_consent_card(
        parse(std::string(R"({"message":"올릴까요?","summary":)") + c.summary + "}"), 0, 0);
    EXPECT_EQ(card.find("question")->as_string(), c.question) << c.summary;
    // The delimiter j is needed because the option text itself contains a parenthesis followed by
    // a quote, which would end a plain raw string.
    EXPECT_EQ(*card.find("options"), parse(R"j(["올리고 분석(다음부터 이 폴더는 묻지 않음)",
        "올리고 분석(다음에도 묻기)","취소"])j"));
    EXPECT_EQ(*card.find("picks"),
              parse(R"([{"remember":true},{"remember":false},{"to":"cancel"}])"));
  }
  // A null summary is the short card.
  EXPECT_EQ(
      upload_consent_card(parse(R"({"summary":null})"), 0, 0).find("options")->as_array().size(),
      2u);
}

}  // namespace
}  // namespace orvo::chat
