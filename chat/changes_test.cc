/*
 * Runs show_changes against a scripted server and checks both the display lines and the requests
 * that arrive. The fixture's conversation has three turns: the newest is undone and the middle one
 * has no changes, so the files of turn 10 are expected. Tests that need other data register a new
 * answer for the same path.
 */
#include "chat/changes.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using testing_support::json_answer;
using V = std::vector<std::string>;

class Changes : public test::ServerTest {
 protected:
  const std::string conv = "/api/namespaces/7/conversations/3";
  Changes() {
    // The revert number 3 hides the turn whose seq is 3, since only lower numbers stay active. One
    // name holds U+202E, which the list must show as visible text.
    server.on("GET", conv, json_answer(R"({"revert":{"seq":3},"turns":[
        {"id":10,"seq":1,"answer":{"changes":{"files":[{"file":"src/a.txt"},{"file":"lib/a.txt"},
            {"file":"data.txt"},{"file":"x\u202e.txt"}]}}},
        {"id":11,"seq":2,"answer":{"summary":"no changes here"}},
        {"id":12,"seq":3,"answer":{"changes":{"files":[{"file":"undone.txt"}]}}}]})"));
    server.on("GET", conv + "/turns/10/diff",
              json_answer(R"({"label":"src/a.txt 바뀜","patch":"-old\n+new\u0007","exact":false,
                  "note":"메모","truncated":true})"));
  }
  V list() const {
    return {"/diff <파일> 로 변경 내용을 봅니다. 변경된 파일:", "  src/a.txt", "  lib/a.txt",
            "  data.txt", "  x\\u{202E}.txt"};
  }
  // Takes the value straight away, so it suits only calls expected to succeed; NoChanges calls
  // show_changes itself.
  V show(std::string_view file, std::shared_ptr<connect::RunnerLink> link = nullptr) {
    return show_changes(c, 7, 3, link, file).value();
  }
};

TEST_F(Changes, ListsTheLatestActiveTurnsFiles) {
  EXPECT_EQ(show(""), list());
  EXPECT_EQ(show("  "), list());
  EXPECT_EQ(show("a.txt"), list());  // two paths end with it
  EXPECT_EQ(show("nothing"), list());
  // Falling back to the list must not ask for a diff, whether the argument is blank, ambiguous or
  // unmatched.
  EXPECT_EQ(server.count("GET", conv + "/turns/10/diff"), 0u);
}

TEST_F(Changes, OneFilesDiff) {
  const V diff{"src/a.txt 바뀜",
               "파일 도구 기록으로 만든 내용입니다. 셸 명령으로 변경한 내용은 포함하지 않습니다.",
               "-old",
               "+new\\u{0007}",
               "메모",
               "앞부분만 표시합니다."};
  // The blanks around the argument are trimmed before matching, so this is still an exact match.
  EXPECT_EQ(show(" src/a.txt "), diff);
  auto link = std::make_shared<connect::RunnerLink>();
  link->id = "r 1";
  link->key = "k1";
  EXPECT_EQ(show("src/a.txt", link), diff);
  const auto seen = server.requests("GET", conv + "/turns/10/diff");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, conv + "/turns/10/diff?file=src%2Fa.txt");
  EXPECT_FALSE(seen[0].has_header("X-Orvo-Runner-Key"));
  EXPECT_EQ(seen[1].target, conv + "/turns/10/diff?file=src%2Fa.txt&runner_id=r%201");
  EXPECT_EQ(seen[1].header("X-Orvo-Runner-Key"), "k1");
}

TEST_F(Changes, SuffixIsPlainText) {
  // With "exact", "note" and "truncated" left out, only the label and the patch are shown.
  server.on("GET", conv + "/turns/10/diff", json_answer(R"({"label":"L","patch":"p"})"));
  EXPECT_EQ(show("ta.txt"), (V{"L", "p"}));  // "data.txt" ends with it
  const auto seen = server.requests("GET", conv + "/turns/10/diff");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, conv + "/turns/10/diff?file=data.txt");
}

TEST_F(Changes, NoChanges) {
  // Turn 12 is hidden because its seq equals the revert number, and turn 10 has no "changes",
  // which makes this an error and not an empty list.
  server.on("GET", conv, json_answer(R"({"revert":{"seq":2},"turns":[
      {"id":10,"seq":1,"answer":{}},{"id":12,"seq":2,"answer":{"changes":{}}}]})"));
  const auto r = show_changes(c, 7, 3, nullptr, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "이 대화에 변경된 파일이 없습니다");
}

}  // namespace
}  // namespace orvo::chat
