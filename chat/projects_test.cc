/*
 * Tests the project list in two layers: the functions that build, sort, format and drop rows or
 * parse typed text run on literals, and list_projects runs against the server of the ProjectList
 * fixture. Sort and drop tests tell rows apart by key. The server tests set the answers first,
 * call list_projects, then look at the rows and the logged requests to see which list was used.
 */
#include "chat/projects.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using test::parse;

// In the member scope the key is the id only when that is an integer fitting int64_t: 1.0, the
// string "12" and 9223372036854775808, one above the maximum, all give the name instead. Kind
// personal wins over group_kind all. A group without a name keeps the label's trailing space,
// which sets it apart from the empty label of no group. A value that is no object gives empty
// texts instead of failing.
TEST(ProjectRows, FromTheServersObjects) {
  struct Case {
    const char* json;
    bool member_scope;
    ProjectRow row;
  } cases[] = {
      {R"({"id":7,"name":"app","kind":"personal","group_kind":"all"})",
       true,
       {"7", "app", "개인", true, false}},
      {R"({"id":8,"name":"web","kind":"group","group":"플랫폼"})",
       true,
       {"8", "web", "그룹 플랫폼", false, false}},
      {R"({"id":9,"name":"x","kind":"group"})", true, {"9", "x", "그룹 ", false, false}},
      {R"({"id":10,"name":"all","group_kind":"all","reachable":true,"is_default":true})",
       true,
       {"10", "all", "전체", true, true}},
      {R"({"id":-4,"name":"neg"})", true, {"-4", "neg", "", false, false}},
      {R"({"id":1.0,"name":"float"})", true, {"float", "float", "", false, false}},
      {R"({"id":9223372036854775808,"name":"big"})", true, {"big", "big", "", false, false}},
      {R"({"id":"12","name":"text id","is_default":"yes"})",
       true,
       {"text id", "text id", "", false, false}},
      // The fallback list: names are keys and everything is reachable unless said.
      {R"({"id":8,"name":"web","kind":"group","group":"g"})",
       false,
       {"web", "web", "그룹 g", true, false}},
      {R"({"id":8,"name":"web","reachable":false})", false, {"web", "web", "", false, false}},
      {R"([1,2])", false, {"", "", "", true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_row_from_json(parse(c.json), c.member_scope), c.row) << c.json;
  }
}

ProjectRow labelled(std::string label, std::string key, bool is_default = false) {
  return ProjectRow{std::move(key), "", std::move(label), true, is_default};
}

TEST(ProjectRows, SortedByGroupClassDefaultAndLabelKeepingTheServersOrder) {
  std::vector<ProjectRow> rows = {labelled("그룹 b", "1"), labelled("개인", "2"),
                                  labelled("", "3"),       labelled("전체", "4"),
                                  labelled("그룹 a", "5"), labelled("개인", "6", true),
                                  labelled("그룹 a", "7")};
  sort_rows(rows);
  std::vector<std::string> keys;
  for (const ProjectRow& r : rows) keys.push_back(r.key);
  // Key 6 leads as the default personal row, then 2; 4 is the all row; 5 and 7 share a label and
  // stay in input order; 1 has the later group name; 3 has no group.
  EXPECT_EQ(keys, (std::vector<std::string>{"6", "2", "4", "5", "7", "1", "3"}));
  // The key takes no part in the order: rows with equal labels are not before each other, as a
  // strict order for sorting requires. A label that is a prefix of another comes first.
  EXPECT_FALSE(project_row_before(labelled("그룹 a", "5"), labelled("그룹 a", "7")));
  EXPECT_TRUE(project_row_before(labelled("그룹 a", "1"), labelled("그룹 ab", "1")));

  // Even numbers are personal, odd ones have no group. Of 45 rows 23 are even, so position 22
  // holds key 44 and position 23 holds key 1. A list this long can expose an unstable sort that a
  // few rows might not.
  std::vector<ProjectRow> many;
  for (int i = 0; i < 45; ++i) many.push_back(labelled(i % 2 ? "" : "개인", std::to_string(i)));
  sort_rows(many);
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(many[i].key, std::to_string(i < 23 ? 2 * i : 2 * (i - 23) + 1));
  }
}

TEST(ProjectRows, LabelsHeadingsAndLines) {
  struct Case {
    ProjectRow row;
    std::string label, heading;
  } cases[] = {
      {labelled("개인", "1"), "", "내 프로젝트"},
      {labelled("개인", "1", true), "기본", "내 프로젝트"},
      {labelled("전체", "1"), "전체", "전체"},
      {labelled("그룹 플랫폼", "1"), "플랫폼", "그룹 플랫폼"},
      {labelled("그룹 ", "1"), "", "그룹 "},
      {labelled("", "1"), "", "기타"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_group_label(c.row), c.label) << c.row.group_label;
    EXPECT_EQ(project_group_heading(c.row), c.heading) << c.row.group_label;
  }
  const std::vector<ProjectRow> rows = {
      {"1", "mine", "개인", true, true},
      {"2", "also\x1b[2J", "개인", true, false},
      {"3", "shared", "그룹 팀", false, false},
      {"4", "loose", "", true, false},
  };
  // Numbering starts at 3 and heading lines use up no number. The second personal row gets no new
  // heading, and the escape byte in its name comes out as visible text.
  EXPECT_EQ(
      format_project_row(rows, 3),
      (std::vector<std::string>{"  [내 프로젝트]", "  3) mine (기본)", "  4) also\\u{001B}[2J",
                                "  [그룹 팀]", "  5) shared (팀)", "  [기타]", "  6) loose"}));
}

TEST(ProjectRows, DroppingDefaultsAndListedRows) {
  std::vector<ProjectRow> rows = {labelled("개인", "1", true), labelled("개인", "2"),
                                  labelled("", "3")};
  drop_listed_projects(rows, {labelled("", "3"), labelled("", "9")});
  ASSERT_EQ(rows.size(), 2u);
  drop_default_projects(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "2");
}

// A sign or a leading zero before digits is an error, not a name, while a lone minus is a name.
// INT64_MAX is accepted and one more gets its own message. Error texts quote the trimmed input, as
// for " -3".
TEST(ProjectArgs, NumbersNamesAndErrors) {
  struct Case {
    const char* text;
    std::optional<ProjectArg> arg;
    const char* error;
  } cases[] = {
      {" 12 ", ProjectNumber{12}, ""},
      {"9223372036854775807", ProjectNumber{INT64_MAX}, ""},
      {"12a", std::string("12a"), ""},
      {"-", std::string("-"), ""},
      {" my app ", std::string("my app"), ""},
      {"012", {}, "프로젝트 번호는 1 이상의 숫자로 적습니다: 012"},
      {"+12", {}, "프로젝트 번호는 1 이상의 숫자로 적습니다: +12"},
      {" -3", {}, "프로젝트 번호는 1 이상의 숫자로 적습니다: -3"},
      {"0", {}, "프로젝트 번호는 1 이상의 숫자로 적습니다: 0"},
      {"9223372036854775808", {}, "프로젝트 번호가 너무 큽니다: 9223372036854775808"},
      {" \t ", {}, "프로젝트 이름이나 번호를 적습니다"},
  };
  for (const Case& c : cases) {
    const Result<ProjectArg> r = parse_project_arg(c.text);
    if (c.arg) {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, *c.arg) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().render(), c.error);
    }
  }
  EXPECT_EQ(project_arg_text(ProjectNumber{5}), "5");
  EXPECT_TRUE(project_arg_is_number("5"));
  EXPECT_FALSE(project_arg_is_number("05"));
  EXPECT_FALSE(project_arg_is_number("app"));
}

using ProjectList = test::ServerTest;

TEST_F(ProjectList, MemberScopeFirst) {
  chat.add_project(testing_support::personal_project(3, "app"));
  chat.add_project(testing_support::group_project(4, "team", "g"));
  const auto rows = list_projects(c).value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, "3");
  EXPECT_FALSE(rows[1].reachable);
  EXPECT_EQ(server.count("GET", "/api/projects"), 1u);
  EXPECT_EQ(server.requests()[0].target, "/api/projects?scope=member");
}

TEST_F(ProjectList, FallsBackToTheUnscopedListOnAnyFailureOfTheMemberOne) {
  chat.add_project(testing_support::group_project(4, "team", "g"));
  chat.without_member_scope();
  auto rows = list_projects(c).value();
  ASSERT_EQ(rows.size(), 1u);
  // The name as key, where the id is 4, shows that the row came from the fallback list.
  EXPECT_EQ(rows[0].key, "team");
  EXPECT_TRUE(rows[0].reachable);

  server.clear_log();
  // Both requests share a path, so the handler tells them apart by the query. The member request
  // gets a valid object, which is no array and so leads to the fallback too.
  server.on("GET", "/api/projects", [](const testing_support::SeenRequest& r) {
    return r.target.ends_with("scope=member") ? testing_support::json_answer(R"({"a":1})")
                                              : testing_support::json_answer(R"([{"name":"n"}])");
  });
  rows = list_projects(c).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].key, "n");
  EXPECT_EQ(server.count("GET", "/api/projects"), 2u);
}

TEST_F(ProjectList, OnlyTheFallbacksFailureIsReported) {
  server.on("GET", "/api/projects", testing_support::error_answer(401, ""));
  const auto r = list_projects(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            "로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.");
  // Two requests: a 401 on the first does not stop the fallback from being tried.
  EXPECT_EQ(server.count("GET", "/api/projects"), 2u);

  // An object from the fallback as well is no error: the list is just empty.
  server.on("GET", "/api/projects", testing_support::json_answer(R"({"rows":[]})"));
  EXPECT_TRUE(list_projects(c).value().empty());

  server.stop();
  const auto down = list_projects(c);
  ASSERT_FALSE(down.has_value());
  EXPECT_NE(down.error().render().find("에 연결하지 못했습니다"), std::string::npos);
}

}  // namespace
}  // namespace orvo::chat
