/*
 * Tests the undo and redo texts on their own first, then the whole exchange with a test server.
 * The text tests feed parsed JSON to the report functions and compare complete sentences. The
 * exchange tests script the conversation the server returns and its answers to cancel, revert and
 * unrevert, then check both the result and the requests sent. Where undo has to wait, they pass a
 * short UndoTiming so that the loop takes milliseconds.
 */
#include "chat/undo.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using testing_support::json_answer;
using testing_support::SeenRequest;

// Gives the names f1 to fn, so expected lists can be written out by hand.
std::vector<std::string> paths(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("f" + std::to_string(i));
  return out;
}

TEST(UndoTexts, ListWithCount) {
  EXPECT_EQ(list_with_count("직접 수정한 파일", 2, {"a", "b"}), "직접 수정한 파일 2개: a, b");
  EXPECT_EQ(list_with_count("직접 수정한 파일", 12, paths(12)),
            "직접 수정한 파일 12개: f1, f2, f3, f4, f5, f6, f7, f8, f9, f10 외 2개");
  // Only three names are known out of 25, so the remainder is counted from the total: 25 - 3 = 22.
  EXPECT_EQ(list_with_count("되돌릴 수 없는 파일", 25, paths(3)),
            "되돌릴 수 없는 파일 25개: f1, f2, f3 외 22개");
}

TEST(UndoTexts, RefusalReports) {
  // Covers both entry forms and an incomplete list. The control character in the second name must
  // be shown as an escape, and its reason follows in brackets. lost_total raises the count of lost
  // files from 3 to 25.
  EXPECT_EQ(undo_check_report(test::parse(R"({
      "conflicts":["a.txt",{"file":"b\u0007.txt","why":"크기 바뀜"}],
      "lost":["x","y","z"],"lost_total":25,
      "locked":["c.xlsx"]})"),
                              "/undo"),
            "확인이 필요한 파일이 있어 실행하지 않았습니다.\n"
            "직접 수정한 파일 2개: a.txt, b\\u{0007}.txt (크기 바뀜)\n"
            "되돌릴 수 없는 파일 25개: x, y, z 외 22개\n"
            "다른 프로그램에서 사용 중인 파일 1개: c.xlsx\n"
            "/undo keep  수정 파일 제외 후 진행\n"
            "/undo overwrite  수정 파일 덮어쓰기");
  // Without conflicts no overwrite line is offered. The command passed in is the one to repeat, so
  // it reads /redo here.
  EXPECT_EQ(undo_check_report(test::parse(R"({"locked":["c.xlsx"]})"), "/redo"),
            "확인이 필요한 파일이 있어 실행하지 않았습니다.\n"
            "다른 프로그램에서 사용 중인 파일 1개: c.xlsx\n"
            "/redo keep  계속");
}

// The cases cover each main sentence: nothing known, files only, files with a reason, and reasons
// without files. The last adds kept, lost and failed files, which follow the main sentence in that
// order.
TEST(UndoTexts, RevertReports) {
  struct Case {
    const char* result;
    const char* report;
  } cases[] = {
      {"null", "요청을 되돌렸습니다. 되돌리기 취소는 /redo"},
      {R"({"files":["a","b"]})",
       "요청을 되돌리고 파일 2개를 그 전으로 돌렸습니다. 되돌리기 취소는 /redo"},
      {R"({"files":["a"],"untracked":true})",
       "요청을 되돌리고 파일 1개를 그 전으로 돌렸습니다. 파일 변경 기록이 없는 요청이 바꾼 파일은 "
       "복원하지 않았습니다(이유: 파일 상태가 보관되지 않음). 되돌리기 취소는 /redo"},
      {R"({"files":[],"snapshot_unsupported":true,"untracked":true})",
       "대화만 되돌렸습니다. 파일 변경 기록이 없어 파일은 복원하지 않았습니다(이유: 러너가 파일 "
       "되돌리기를 지원하지 않는 버전, 파일 상태가 보관되지 않음). 되돌리기 취소는 /redo"},
      {R"({"files":["a"],"kept":["k1","k2"],"lost_total":3,"failed":[{"file":"f","why":"잠김"}]})",
       "요청을 되돌리고 파일 1개를 그 전으로 돌렸습니다. 직접 수정한 파일 2개는 제외했습니다. "
       "되돌릴 수 없는 파일이 3개 있습니다. 복원하지 못한 파일 1개: f (잠김). 되돌리기 취소는 "
       "/redo"},
  };
  for (const Case& c : cases) EXPECT_EQ(revert_report(test::parse(c.result)), c.report) << c.result;
}

TEST(UndoTexts, Choices) {
  EXPECT_EQ(parse_undo_choice(std::nullopt).value(), std::nullopt);
  EXPECT_EQ(parse_undo_choice("keep").value(), UndoChoice::Keep);
  EXPECT_EQ(parse_undo_choice("overwrite").value(), UndoChoice::Overwrite);
  // The empty word is refused too, although no word at all is accepted above.
  for (const char* bad : {"Keep", "force", ""}) {
    const auto r = parse_undo_choice(std::string(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().render(), "keep 또는 overwrite 만 붙일 수 있습니다");
  }
}

// Every test works on conversation 3 of namespace 7, so the ids in conv must match those passed to
// the calls. The link starts with an id and a key, as if already registered; no other thread knows
// it yet, so they are set without its locks.
class Undo : public test::ServerTest {
 protected:
  const std::string conv = "/api/namespaces/7/conversations/3";
  std::shared_ptr<connect::RunnerLink> runner = [] {
    auto link = std::make_shared<connect::RunnerLink>();
    link->id = "r9";
    link->key = "k9";
    return link;
  }();
  // Gives null when nothing was posted to the path, because back() on an empty list is undefined.
  json::Value last_body(const std::string& path) {
    const auto seen = server.requests("POST", path);
    return seen.empty() ? json::Value() : seen.back().json();
  }
};

TEST_F(Undo, TakesBackTheLastActiveRequest) {
  // The revert mark at seq 3 makes turn 12 inactive, and turn 11 holds only spaces. The search
  // from the end therefore settles on turn 10.
  server.on("GET", conv, json_answer(R"({"revert":{"seq":3},"turns":[
      {"id":10,"seq":1,"state":"done","text":"첫 요청"},
      {"id":11,"seq":2,"state":"done","text":"  "},
      {"id":12,"seq":3,"state":"done","text":"이미 되돌림"}]})"));
  server.on("POST", conv + "/revert", json_answer(R"({"revert":{"files":["a"]}})"));
  const UndoOutcome u = undo_last_turn(c, 7, 3, runner, std::nullopt).value();
  EXPECT_EQ(u.request, "첫 요청");
  EXPECT_EQ(u.report, "요청을 되돌리고 파일 1개를 그 전으로 돌렸습니다. 되돌리기 취소는 /redo");
  const auto sent = server.requests("POST", conv + "/revert");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as JSON values, so member order does not matter, while an extra member such as
  // "choice" would fail.
  EXPECT_EQ(sent[0].json(), test::parse(R"({"runner_id":"r9","turn_id":10})"));
  EXPECT_EQ(sent[0].header("X-Orvo-Runner-Key"), "k9");

  // Without a runner: null, no key; the choice only when given.
  ASSERT_TRUE(undo_last_turn(c, 7, 3, nullptr, UndoChoice::Overwrite));
  const auto again = server.requests("POST", conv + "/revert");
  EXPECT_EQ(again.back().json(),
            test::parse(R"({"choice":"overwrite","runner_id":null,"turn_id":10})"));
  EXPECT_FALSE(again.back().has_header("X-Orvo-Runner-Key"));
}

TEST_F(Undo, NothingToTakeBack) {
  // Three ways to have no target: the only turn is already taken back, the texts are empty or
  // missing, or there are no turns.
  for (const char* turns :
       {R"({"revert":{"seq":1},"turns":[{"id":1,"seq":1,"text":"a"}]})",
        R"({"turns":[{"id":1,"seq":1,"text":""},{"id":2,"seq":2}]})", R"({"turns":[]})"}) {
    server.on("GET", conv, json_answer(turns));
    const auto r = undo_last_turn(c, 7, 3, runner, std::nullopt);
    ASSERT_FALSE(r) << turns;
    EXPECT_EQ(r.error().render(), "되돌릴 요청이 없습니다");
  }
  // The error must come before any revert is sent.
  EXPECT_EQ(server.count("POST", conv + "/revert"), 0u);
}

TEST_F(Undo, StopsRunningWorkFirst) {
  // The first fetch shows two busy turns and the second shows none, so the loop makes exactly one
  // round of cancels.
  server.on("GET", conv,
            testing_support::sequence({
                json_answer(R"({"turns":[{"id":1,"seq":1,"state":"done","text":"a"},
                                 {"id":2,"seq":2,"state":"running","text":"b"},
                                 {"id":3,"seq":3,"state":"queued","text":"c"}]})"),
                json_answer(R"({"turns":[{"id":1,"seq":1,"state":"done","text":"a"},
                                 {"id":2,"seq":2,"state":"cancelled","text":"b"},
                                 {"id":3,"seq":3,"state":"cancelled","text":"c"}]})"),
            }));
  // The path is a pattern matching any turn id. The cancels answer 500 to show that their failure
  // does not end the undo.
  server.on("POST", "/api/namespaces/7/turns/(\\d+)/cancel", json_answer("{}", 500));
  server.on("POST", conv + "/revert", json_answer(R"({})"));
  const UndoOutcome u =
      undo_last_turn(c, 7, 3, runner, std::nullopt,
                     {.limit = std::chrono::seconds(30), .pause = std::chrono::milliseconds(1)})
          .value();
  // Turn 3 was still queued in the first fetch, where the target is chosen. It stays the target
  // although it is cancelled by the time of the revert.
  EXPECT_EQ(u.request, "c");
  EXPECT_EQ(server.count("POST", "/api/namespaces/7/turns/2/cancel"), 1u);
  EXPECT_EQ(server.count("POST", "/api/namespaces/7/turns/3/cancel"), 1u);
  EXPECT_EQ(last_body(conv + "/revert").find("turn_id")->as_unsigned(), 3u);
}

TEST_F(Undo, WorkThatDoesNotStopEndsTheUndo) {
  // The same reply serves each fetch, so turn 2 never stops and only the 50 ms limit can end the
  // loop.
  server.on("GET", conv,
            json_answer(R"({"turns":[{"id":2,"seq":2,"state":"running","text":"b"}]})"));
  const auto r = undo_last_turn(
      c, 7, 3, runner, std::nullopt,
      {.limit = std::chrono::milliseconds(50), .pause = std::chrono::milliseconds(5)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "작업이 멈추지 않아 되돌리지 못했습니다");
  // The number of rounds depends on timing, so only a minimum is checked.
  EXPECT_GE(server.count("POST", "/api/namespaces/7/turns/2/cancel"), 1u);
  EXPECT_EQ(server.count("POST", conv + "/revert"), 0u);
}

TEST_F(Undo, RefusalsAndErrors) {
  server.on("GET", conv, json_answer(R"({"turns":[{"id":1,"seq":1,"state":"done","text":"a"}]})"));
  // A locked file alone must offer "keep" and no overwrite line, now through the full exchange.
  server.on("POST", conv + "/revert",
            json_answer(R"({"detail":{"reason":"undo_check","check":{"locked":["x"]}}})", 409));
  auto r = undo_last_turn(c, 7, 3, runner, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(),
            "확인이 필요한 파일이 있어 실행하지 않았습니다.\n"
            "다른 프로그램에서 사용 중인 파일 1개: x\n/undo keep  계속");
  // Another 409 is the server's own text.
  server.on("POST", conv + "/revert", testing_support::error_answer(409, "진행 중입니다", "busy"));
  r = undo_last_turn(c, 7, 3, runner, std::nullopt);
  ASSERT_FALSE(r);
  // Looks only for the server's message within the error, leaving the rest of its wording open.
  EXPECT_NE(r.error().render().find("진행 중입니다"), std::string::npos);
}

TEST_F(Undo, Redo) {
  // The three replies are used up in order by the three calls below: a success, nothing to cancel,
  // and a refusal.
  server.on("POST", conv + "/unrevert",
            testing_support::sequence({
                json_answer(R"({"cleared":true,"kept":["a"]})"),
                json_answer(R"({"cleared":false,"kept":["a"]})"),
                json_answer(R"({"detail":{"reason":"undo_check",
                                                "check":{"conflicts":["m"]}}})",
                            409),
            }));
  EXPECT_EQ(redo_revert(c, 7, 3, runner, UndoChoice::Keep).value(),
            "되돌리기를 취소했습니다. 직접 수정한 파일 1개는 제외했습니다.");
  EXPECT_EQ(last_body(conv + "/unrevert"), test::parse(R"({"choice":"keep","runner_id":"r9"})"));
  // A success status with "cleared" false is an error, and the kept file in that reply is not
  // mentioned.
  auto r = redo_revert(c, 7, 3, runner, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "취소할 되돌리기가 없습니다");
  r = redo_revert(c, 7, 3, runner, std::nullopt);
  ASSERT_FALSE(r);
  // The conflict in the reply brings both commands, worded with /redo. Only the end is compared,
  // as the full report is tested above.
  EXPECT_TRUE(
      r.error().render().ends_with("/redo keep  수정 파일 제외 후 진행\n"
                                   "/redo overwrite  수정 파일 덮어쓰기"));
}

}  // namespace
}  // namespace orvo::chat
