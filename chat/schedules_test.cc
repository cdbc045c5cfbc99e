/*
 * Runs the schedule and artifact commands against a test server and compares the exact lines they
 * return. Each fixture or test registers canned answers by method and path, calls the command, and
 * in many cases then reads the requests the server recorded to prove what was sent. A number in a
 * command is a position in the listing, so the command gets the list first and acts on the id
 * found at that position. The artifact tests also move the process's working directory, because
 * downloads are written there.
 */
#include "chat/schedules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/test_chat.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using testing_support::json_answer;
using V = std::vector<std::string>;

// Ids 41 to 43 differ from positions 1 to 3, so sending the position in place of the id would miss
// the routes. The second name holds a control character that must come out escaped, and the third
// row has neither a next time nor a last run, so those parts drop out of its line.
constexpr const char* kSchedules = R"({"items":[
  {"id":41,"name":"주간 보고","label":"매주 월 9시","state":"active","next_label":"12-22 09:00",
   "last":{"due_label":"12-15 09:00","state":"skipped","outcome":"done"}},
  {"id":42,"name":"야간\u0007빌드","label":"매일 2시","state":"paused",
   "last":{"due_label":"12-14 02:00","outcome":"failed"}},
  {"id":43,"name":"정리","label":"한 번","state":"done"}
]})";

class Schedules : public test::ServerTest {
 protected:
  Schedules() { server.on("GET", "/api/namespaces/7/schedules", json_answer(kSchedules)); }
  // Unwraps the result, so a refused listing can't be tested through this helper; such a test
  // calls the command itself.
  V run(V words) { return run_schedule_command(c, 7, words).value(); }
  // Counts POSTs to any path, so a request sent to a wrong path is noticed too.
  size_t posts() const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.method == "POST";
    return n;
  }
};

// In row 1 the last run has state "skipped" and outcome "done", and the state wins. Row 2 has no
// such state, so its outcome "failed" supplies the word.
TEST_F(Schedules, ListsEverySchedule) {
  const V expected{
      "예약 실행 3개(/schedule run 번호: 지금 실행, pause·resume 번호: 비활성화·활성화)",
      "  1) 주간 보고 · 매주 월 9시 · 다음 12-22 09:00 · 최근 12-15 09:00 건너뜀 · 활성",
      "  2) 야간\\u{0007}빌드 · 매일 2시 · 최근 12-14 02:00 실패 · 비활성",
      "  3) 정리 · 한 번 · 완료",
  };
  EXPECT_EQ(run({}), expected);
  EXPECT_EQ(run({"list"}), expected);
  // An unknown word gives the list even when a valid number follows it.
  EXPECT_EQ(run({"RUN", "1"}), expected);  // action words are exact
  EXPECT_EQ(posts(), 0u);
}

// The cases fix the precedence: a state of refused or missed beats the outcome, the outcome beats
// turn_state, and with none of them the run is waiting. The item has no state of its own, which
// the line still ends as "완료".
TEST_F(Schedules, LastRunWords) {
  struct Case {
    const char* last;
    const char* word;
  } cases[] = {
      {R"({"state":"refused","outcome":"done"})", "실행 불가"},
      {R"({"state":"missed"})", "누락"},
      {R"({"outcome":"cancelled","turn_state":"done"})", "취소됨"},
      {R"({"turn_state":"completed"})", "완료"},
      {R"({"turn_state":"running"})", "진행 중"},
      {R"({"turn_state":"failed"})", "실패"},
      {R"({})", "대기"},
  };
  for (const Case& k : cases) {
    json::Object item;
    item.put("last", test::parse(k.last));
    const std::string line = schedule_line(1, json::Value(item));
    EXPECT_TRUE(line.ends_with(std::string(" ") + k.word + " · 완료")) << line;
  }
}

// The listing has three rows, so 4 is the first number past the end. A missing number, a lone
// sign, a negative number and a word all get the same line as an unknown position.
TEST_F(Schedules, BadNumbersSendNothing) {
  for (V words : {V{"run"}, V{"run", "0"}, V{"run", "4"}, V{"pause", "+"}, V{"resume", "-1"},
                  V{"run", "x"}}) {
    EXPECT_EQ(run(words), V{"그 번호의 예약 실행이 없습니다."});
  }
  EXPECT_EQ(posts(), 0u);
  // Six commands make six listings: the list is fetched anew for each command, even one that turns
  // out to have no usable number.
  EXPECT_EQ(server.count("GET", "/api/namespaces/7/schedules"), 6u);
}

// Covers the English and Korean action words. Position 2 maps to id 42, whose answer carries a
// conversation id and so gets the longer line; id 41 answers without one and gets the short line.
TEST_F(Schedules, Actions) {
  server.on("POST", "/api/namespaces/7/schedules/42/run", json_answer(R"({"conversation_id":9})"));
  server.on("POST", "/api/namespaces/7/schedules/41/run", json_answer(R"({})"));
  server.on("POST", "/api/namespaces/7/schedules/41/pause", json_answer(R"({})"));
  server.on("POST", "/api/namespaces/7/schedules/42/resume", json_answer(R"({})"));
  // The refusal's own message is shown after the prefix, while the 500 below has an empty object
  // as its body and falls back to a general server error text.
  server.on("POST", "/api/namespaces/7/schedules/43/run",
            testing_support::error_answer(409, "이미 실행 중입니다"));
  server.on("POST", "/api/namespaces/7/schedules/43/pause", json_answer("{}", 500));
  EXPECT_EQ(run({"실행", "2"}),
            V{"예약 실행을 시작했습니다. 결과 대화 번호 9(/sessions 에서 열기)"});
  EXPECT_EQ(run({"run", "+1"}), V{"예약 실행을 시작했습니다."});
  EXPECT_EQ(run({"비활성화", "1"}), V{"비활성화했습니다."});
  EXPECT_EQ(run({"활성화", "2"}), V{"활성화했습니다."});
  EXPECT_EQ(run({"run", "3"}), V{"처리하지 못했습니다: 이미 실행 중입니다"});
  EXPECT_EQ(run({"pause", "3"}), V{"처리하지 못했습니다: 서버 오류"});
  const auto sent = server.requests("POST", "/api/namespaces/7/schedules/42/run");
  ASSERT_EQ(sent.size(), 1u);
  // The body must be an empty JSON object, not an absent body.
  EXPECT_EQ(sent[0].json(), json::Value(json::Object()));
}

// A null "items" reads as an empty list. For the refused listing the result itself holds the
// error, and the server's message must survive in its rendered text.
TEST_F(Schedules, EmptyAndRefusedLists) {
  server.on("GET", "/api/namespaces/8/schedules", json_answer(R"({"items":null})"));
  EXPECT_EQ(
      run_schedule_command(c, 8, {}).value(),
      V{"등록된 예약 실행이 없습니다. 웹 화면이나 글(\"평일 9시에 … 예약해줘\")로 등록합니다."});
  server.on("GET", "/api/namespaces/9/schedules", testing_support::error_answer(403, "권한 없음"));
  const auto refused = run_schedule_command(c, 9, {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().render().find("권한 없음"), std::string::npos);
}

// The working directory belongs to the whole process, so these tests must not run beside others in
// threads of the same process. The destructor body runs before the members are destroyed, so the
// process has already left the folder when dir_ goes away.
class Artifacts : public test::ServerTest {
 protected:
  Artifacts() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~Artifacts() override { std::filesystem::current_path(before_); }
  testing_support::TempDir dir_;
  std::filesystem::path before_;
};

// With 31 items the heading gives the full count but only 30 are listed, so the expected 31 lines
// are one heading plus 30 rows, not one row per item.
TEST_F(Artifacts, ListsThirtyOfMore) {
  json::Array items;
  for (int i = 1; i <= 31; ++i) {
    json::Object a;
    a.put("id", i);
    a.put("title", "t" + std::to_string(i));
    a.put("kind", i == 1 ? "bundle" : i == 2 ? "view" : "file");
    a.put("latest", 3);
    if (i == 1) a.put("share", "project");
    items.emplace_back(std::move(a));
  }
  json::Object answer;
  answer.put("items", std::move(items));
  server.on("GET", "/api/namespaces/7/artifacts", testing_support::value_answer(answer));
  const V lines = run_artifacts_command(c, 7, std::nullopt).value();
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "아티팩트 31개(다운로드: /artifacts 번호)");
  EXPECT_EQ(lines[1], "  1) t1 · 파일 묶음 · v3 · 프로젝트 공유");
  EXPECT_EQ(lines[2], "  2) t2 · 관계 보기 · v3");
  EXPECT_EQ(lines[30], "  30) t30 · 파일 · v3");
  EXPECT_EQ(run_artifacts_command(c, 7, "x").value(), lines);  // no number: the list
  EXPECT_EQ(run_artifacts_command(c, 7, "32").value(), V{"그 번호의 아티팩트가 없습니다."});
  EXPECT_EQ(run_artifacts_command(c, 7, "0").value(), V{"그 번호의 아티팩트가 없습니다."});
  const auto& got = server.requests("GET", "/api/namespaces/7/artifacts");
  ASSERT_FALSE(got.empty());
  // The route is registered without a query, so the scope has to be checked on the recorded
  // target.
  EXPECT_EQ(got[0].target, "/api/namespaces/7/artifacts?scope=mine");
}

// Follows each download from position to artifact id to version id to export. A bundle is named
// from title and version with ".zip", a view likewise with ".csv", and a plain file keeps its own
// name.
TEST_F(Artifacts, DownloadsUnderTheirNames) {
  // The raw string leaves escapes to the JSON parser: "\\a" is one backslash and an "a", so the
  // title's slash and backslash both become "_" in the file name.
  server.on("GET", "/api/namespaces/7/artifacts", json_answer(R"({"items":[
    {"id":5,"title":"보고/서\\a","kind":"bundle","latest":4},
    {"id":6,"title":"관계","kind":"view","latest":2},
    {"id":7,"title":"x","kind":"file","name":"data.txt"},
    {"id":8,"title":"y","kind":"file","name":"CON"},
    {"id":9,"title":"z","kind":"file"},
    {"id":10,"title":"w","kind":"file","name":"a\nb.txt"},
    {"id":11,"title":"줄\t바꿈","kind":"bundle","latest":1}
  ]})"));
  // The version id is the artifact id with a 0 appended, so id 5 has version 50 and its export
  // body is "v50". This shows that the export was asked for by version id. Id 9 has no versions at
  // all.
  server.on("GET", "/api/namespaces/7/artifacts/(\\d+)", [](const testing_support::SeenRequest& r) {
    if (r.captures[0] == "9") return json_answer(R"({"versions":[]})");
    return json_answer(R"({"versions":[{"id":)" + r.captures[0] + R"(0}]})");
  });
  server.on("GET", "/api/namespaces/7/exports/artifact/(\\d+)",
            [](const testing_support::SeenRequest& r) {
              testing_support::Answer a = testing_support::empty_answer();
              a.body = "v" + r.captures[0];
              return a;
            });
  EXPECT_EQ(run_artifacts_command(c, 7, "1").value(), V{"다운로드했습니다: 보고_서_a-v4.zip"});
  EXPECT_EQ(run_artifacts_command(c, 7, "2").value(), V{"다운로드했습니다: 관계-v2.csv"});
  EXPECT_EQ(run_artifacts_command(c, 7, "+3").value(), V{"다운로드했습니다: data.txt"});
  // The same item again: data.txt now exists, so the second copy takes a numbered prefix and
  // doesn't overwrite it.
  EXPECT_EQ(run_artifacts_command(c, 7, "3").value(), V{"다운로드했습니다: 2-data.txt"});
  // CON is a device name on Windows and can't serve as a file name.
  EXPECT_EQ(run_artifacts_command(c, 7, "4").value(),
            V{"이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다."});
  EXPECT_EQ(run_artifacts_command(c, 7, "5").value(), V{"아티팩트 버전이 없습니다."});
  // A line feed or a tab in a name never reaches a file name.
  for (const char* n : {"6", "7"}) {
    EXPECT_EQ(run_artifacts_command(c, 7, n).value(),
              V{"이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다."});
  }
  EXPECT_EQ(testing_support::read_file(dir_.file("보고_서_a-v4.zip")), "v50");
  EXPECT_EQ(testing_support::read_file(dir_.file("data.txt")), "v70");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(e.path().filename().string().find_first_of("\t\n"), std::string::npos);
    ++files;
  }
  // One zip, one csv and two copies of the data file; the refused downloads leave no file behind,
  // not even an empty one.
  EXPECT_EQ(files, 4u);
}

}  // namespace
}  // namespace orvo::chat
