/*
 * Feeds hand-written actions to project_pick_card and compares the finished card with expected
 * JSON: first a whole card, then tables for the default-project option and for the recommended
 * position.
 */
#include "chat/project_pick.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using test::parse;

json::Value options_of(const json::Value& card) {
  return *card.find("options");
}

TEST(ProjectPickCard, OptionsAndPicks) {
  // Five projects go in and three come out: the ids 1.5 and "6" are not integers, while -2 is
  // kept. The empty group name of the last one leaves its text without a group suffix.
  const json::Value card = project_pick_card(parse(R"({
      "projects":[{"id":4,"name":"앱","kind":"personal"},
                  {"id":5,"name":"공용","kind":"group","group":"개발팀"},
                  {"id":1.5,"name":"소수"},{"id":"6","name":"글자"},
                  {"id":-2,"name":"음수","kind":"group","group":""}],
      "suggest":"새앱","choices":["here","new"],
      "auto":{"to":"new","name":"새앱"},"inner":{"uri":"https://git.example/a.git"}})"),
                                             3, 1);
  EXPECT_EQ(
      options_of(card),
      parse(
          R"(["앱","공용 · 그룹 개발팀","음수","새 프로젝트: 새앱","기본 프로젝트에 등록","취소"])"));
  EXPECT_EQ(*card.find("picks"), parse(R"([{"project_id":4,"to":"project"},
      {"project_id":5,"to":"project"},{"project_id":-2,"to":"project"},
      {"name":"새앱","to":"new"},{"to":"here"},{"to":"cancel"}])"));
  // Counted after the skipped projects: three projects take 0 to 2, so the new project is at 3.
  EXPECT_EQ(*card.find("auto"), json::Value(3));
  // 3 * 64 + 1 is 193, and its complement is -194.
  EXPECT_EQ(*card.find("id"), json::Value(-194));
  EXPECT_EQ(*card.find("kind"), json::Value("project_pick"));
  EXPECT_EQ(*card.find("must_answer"), json::Value(true));
  EXPECT_EQ(*card.find("turn_id"), json::Value(3));
  EXPECT_EQ(*card.find("idx"), json::Value(1));
  EXPECT_EQ(card.find("question")->as_string(),
            "프로젝트 선택 · https://git.example/a.git: 기본 프로젝트에는 등록된 자원이 없습니다. "
            "등록할 프로젝트를 선택하십시오. 이름을 직접 입력하면 그 이름으로 새 프로젝트를 "
            "생성합니다. 기본 프로젝트에 등록하면 기본 프로젝트의 모든 대화에서 이 자원을 "
            "사용합니다.");
}

// An array decides by whether it holds "here"; the bare text "here" is not an array and so counts
// like a missing list. An empty "suggest" adds no option, and the cancel option is there in each
// case.
TEST(ProjectPickCard, DefaultProjectOption) {
  struct Case {
    const char* action;
    const char* options;
  } cases[] = {
      {R"({"projects":[{"id":1,"name":"a"},{"id":2,"name":"b"}],"choices":["here"]})",
       R"(["a","b","기본 프로젝트에 등록","취소"])"},
      {R"({"choices":[]})", R"(["취소"])"},
      {R"({"choices":["new"],"suggest":""})", R"(["취소"])"},
      {R"({"choices":"here"})", R"(["기본 프로젝트에 등록","취소"])"},
      {R"({})", R"(["기본 프로젝트에 등록","취소"])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options_of(project_pick_card(parse(c.action), 1, 0)), parse(c.options)) << c.action;
  }
}

TEST(ProjectPickCard, RecommendedPosition) {
  // Left without its outer braces so that "auto" can be appended. Having no "choices", it also
  // offers "here" at 3 and cancel at 4, yet recommending either gives null.
  const std::string base = R"("projects":[{"id":4,"name":"a"},{"id":5,"name":"b"}],"suggest":"n")";
  struct Case {
    const char* automatic;
    json::Value position;
  } cases[] = {
      {R"({"to":"project","project_id":5})", json::Value(1)},
      {R"({"to":"project","project_id":"5"})", json::Value()},
      {R"({"to":"new","name":"n"})", json::Value(2)},
      {R"({"to":"new","name":"m"})", json::Value()},
      {R"({"to":"here"})", json::Value()},
      {R"({"to":"cancel"})", json::Value()},
  };
  for (const Case& c : cases) {
    const json::Value card =
        project_pick_card(parse("{" + base + R"(,"auto":)" + c.automatic + "}"), 1, 0);
    EXPECT_EQ(*card.find("auto"), c.position) << c.automatic;
  }
  EXPECT_TRUE(project_pick_card(parse("{" + base + "}"), 1, 0).find("auto")->is_null());
}

}  // namespace
}  // namespace orvo::chat
