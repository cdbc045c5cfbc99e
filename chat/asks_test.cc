/*
 * Runs the senders against a local test server and checks both what the caller gets back and what
 * the server saw. The answer path replies from a sequence, so the order of the calls decides which
 * status a call meets. The remaining tests need no server and compare picked options, consent
 * cards and context texts with expected values.
 */
#include "chat/asks.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

#include "chat/context_text.h"
#include "chat/upload_consent.h"
#include "testing/server.h"

namespace orvo::chat {
namespace {

using remote::json::Value;
using remote::json::test_support::parsed;
using testing_support::error_answer;
using testing_support::json_answer;

TEST(PickNumberedOptions, NumbersOrTheTextItself) {
  const std::vector<std::string> labels{"a", "b", "c"};
  struct Case {
    const char* answer;
    bool multiple;
    std::vector<std::string> want;
  };
  // Where one choice is allowed, "1,2" and "2 2" stay text, while "+2" and " 2 " pick b. 0, 4 and
  // -2 name none of the three labels, and a single bad piece, as in "1,x", turns the whole answer
  // back into text.
  const Case cases[] = {
      {"1,2", false, {"1,2"}},    {"2 2", false, {"2 2"}},    {"1,2", true, {"a", "b"}},
      {"2 2", true, {"b"}},       {"1,,3", true, {"a", "c"}}, {"1,x", true, {"1,x"}},
      {"0", false, {"0"}},        {"4", true, {"4"}},         {"+2", false, {"b"}},
      {"-2", false, {"-2"}},      {"+", false, {"+"}},        {" 2 ", false, {"b"}},
      {"3, 1", true, {"c", "a"}}, {"", true, {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_numbered_options(c.answer, labels, c.multiple), c.want)
        << "'" << c.answer << "' multiple=" << c.multiple;
  }
}

TEST(AskRequests, BodiesHeadersAndRefusals) {
  testing_support::TestServer server;
  const client::Client c = client::new_client(server.url(), std::nullopt, 30).value();
  const std::string path = "/api/namespaces/4/asks/9/answer";
  server.on(
      "POST", path,
      testing_support::sequence({json_answer(R"({"turn_id":3})"),
                                 error_answer(409, "닫힘", "ask_closed"), error_answer(401, "")}));
  auto ok = post_ask_answer(c, 4, 9, "", std::string("key-1"));
  ASSERT_TRUE(ok) << ok.error().render();
  EXPECT_EQ(*ok, parsed(R"({"turn_id":3})"));
  auto seen = server.requests("POST", path);
  EXPECT_EQ(seen[0].json(), parsed(R"({"answer":""})"));
  EXPECT_EQ(seen[0].header("X-Orvo-Runner-Key"), "key-1");

  // Second in the sequence, so this call meets the 409, whose ask_closed code becomes the
  // AskClosed kind.
  auto closed = post_ask_answers(c, 4, 9, {{"a", "b"}, {"c"}}, std::nullopt);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().is(ErrorKind::AskClosed));
  seen = server.requests("POST", path);
  EXPECT_EQ(seen[1].json(), parsed(R"({"answers":[["a","b"],["c"]]})"));
  EXPECT_FALSE(seen[1].has_header("X-Orvo-Runner-Key"));

  EXPECT_FALSE(post_ask_answer(c, 4, 9, "x", std::nullopt)) << "an ended login";

  const std::string action = "/api/namespaces/4/turns/5/actions/6";
  server.on("POST", action, json_answer(R"({"other":1})"));
  auto none = post_turn_action(c, 4, 5, 6, parsed(R"({"decision":"go"})"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null()) << "a reply without an action gives null";
  EXPECT_EQ(server.requests("POST", action)[0].json(), parsed(R"({"decision":"go"})"));

  // With the server gone the same call must fail by a connect error, not by a status.
  server.stop();
  auto down = post_ask_answer(c, 4, 9, "x", std::nullopt);
  ASSERT_FALSE(down);
  EXPECT_NE(down.error().render().find("에 연결하지 못했습니다"), std::string::npos)
      << down.error().render();
}

TEST(UploadConsentCard, ShortAndSummarisedForms) {
  // Without a summary the card offers two options. The picks stand in the same order as the
  // options, so the second, 취소, carries the cancel.
  const Value short_card = upload_consent_card(parsed(R"({"message":"올릴까요"})"), 3, 1);
  EXPECT_EQ(short_card, parsed(R"({"id":-194,"idx":1,"kind":"upload_consent","must_answer":true,
      "options":["올리고 분석","취소"],"picks":[{},{"to":"cancel"}],
      "question":"폴더 업로드 확인 · 올릴까요","turn_id":3})"));

  // Values at the edges: 5000 files bring the note on a slow upload, 1023 bytes round down to 0KB,
  // and a path listed beside zero hits is not shown.
  const Value full =
      upload_consent_card(parsed(R"({"message":"m","summary":{"files":5000,"bytes":1023,"secrets":2,
          "secret_paths":[".env","id_rsa"],"hits":0,"hit_paths":["x"],"masked":4,
          "tool_dirs":["node_modules"]}})"),
                          0, 0);
  EXPECT_EQ(full.find("question")->as_string(),
            "폴더 업로드 확인 · m 올림 5000개 · 0KB. 비밀로 보여 뺌 2개(.env, id_rsa). 내용에 "
            "비밀이 보여 뺌 0개. 값을 가림 4개. node_modules 폴더는 제외합니다. 파일이 많아 "
            "업로드에 시간이 오래 걸릴 수 있습니다.");
  EXPECT_EQ(*full.find("picks"),
            parsed(R"([{"remember":true},{"remember":false},{"to":"cancel"}])"));
  EXPECT_EQ(full.find("options")->as_array().size(), 3u);

  // One file fewer drops the slow note, 2048 bytes make 2KB, and a missing message leaves its
  // place empty, hence the two blanks.
  const Value fewer =
      upload_consent_card(parsed(R"({"summary":{"files":4999,"bytes":2048}})"), 0, 0);
  EXPECT_EQ(fewer.find("question")->as_string(),
            "폴더 업로드 확인 ·  올림 4999개 · 2KB. 비밀로 보여 뺌 0개. 내용에 비밀이 보여 뺌 0개. "
            "값을 가림 0개.");
}

TEST(ContextText, PercentLeftAndTokenCounts) {
  // 1500 of 200000 is 0.75 percent used, which counts as 0, so 100 is left.
  EXPECT_EQ(format_context_left(1500, 200000), "컨텍스트 남음 100% (1.5K / 200K)");
  // More used than the window holds gives 0, not a negative number.
  EXPECT_EQ(format_context_left(250000, 200000), "컨텍스트 남음 0% (250K / 200K)");
  // A window of 0 must not be divided by.
  EXPECT_EQ(format_context_left(5, 0), "컨텍스트 남음 0% (5 / 0)");
  EXPECT_EQ(format_context_left(80000, 100000), "컨텍스트 남음 20% (80K / 100K)");
  EXPECT_EQ(format_context_left(UINT64_MAX, UINT64_MAX),
            "컨텍스트 남음 99% (18446744073709551K / 18446744073709551K)");
  EXPECT_EQ(format_token_count(999), "999");
  // Thousands are cut, not rounded up to 13K.
  EXPECT_EQ(format_token_count(12999), "12K");
}

TEST(ContextText, UsageNeedsTwoCountsAndAWindow) {
  using Usage = std::optional<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(context_usage(parsed(R"({"used":5,"window":10})")), Usage({5, 10}));
  // Zero used is a valid count, while a zero window below is refused.
  EXPECT_EQ(context_usage(parsed(R"({"used":0,"window":1})")), Usage({0, 1}));
  for (const char* bad :
       {R"({"used":5,"window":0})", R"({"used":-1,"window":10})", R"({"used":1.5,"window":10})",
        R"({"used":"5","window":10})", R"({"window":10})", "[]", "null"}) {
    EXPECT_EQ(context_usage(parsed(bad)), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace orvo::chat
