#include "chat/repo_match.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

using remote::SvnInfo;
using remote::wire::GitInfo;

constexpr const char* kOrigin = "https://git.example/org/app.git";
constexpr const char* kRoot = "0123456789abcdef0123456789abcdef01234567";

class RepoMatchTest : public test::ServerTest {
 protected:
  void SetUp() override {
    chat.add_project(testing_support::personal_project(1, "기본", true));
    chat.add_project(testing_support::personal_project(7, "app"));
    chat.add_project(testing_support::group_project(8, "web", "플랫폼"));
    chat.add_project(testing_support::group_project(9, "ops", "운영"));
  }
  std::vector<std::string> match_targets() {
    std::vector<std::string> out;
    for (const auto& r : server.requests("GET", "/api/repos/match")) out.push_back(r.target);
    return out;
  }
  static GitInfo git(std::optional<std::string> origin, std::optional<std::string> root) {
    GitInfo g;
    g.origin = std::move(origin);
    g.root = std::move(root);
    return g;
  }
};

TEST_F(RepoMatchTest, OneProjectOpensWithANote) {
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  const RepoMatch m = match_folder_repo(c, git(kOrigin, kRoot), std::nullopt, std::nullopt);
  const auto* one = std::get_if<RepoMatchOne>(&m);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->key, "8");
  EXPECT_EQ(one->note,
            "이 폴더의 저장소가 등록된 web(플랫폼) 프로젝트로 엽니다. 다른 프로젝트는 /project "
            "로 선택합니다.");
  EXPECT_EQ(match_targets(),
            std::vector<std::string>{"/api/repos/match?origin=https%3A%2F%2Fgit.example%2Forg%"
                                     "2Fapp.git&root=" +
                                     std::string(kRoot)});
}

TEST_F(RepoMatchTest, WhatTheGitRequestCarries) {
  struct Case {
    std::optional<std::string> origin, root;
    std::vector<std::string> targets;
  } cases[] = {
      // A shallow clone has no root commit.
      {kOrigin,
       std::nullopt,
       {"/api/repos/match?origin=https%3A%2F%2Fgit.example%2Forg%2Fapp.git"}},
      {"", kRoot, {"/api/repos/match?root=" + std::string(kRoot)}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const Case& k : cases) {
    server.clear_log();
    const RepoMatch m = match_folder_repo(c, git(k.origin, k.root), std::nullopt, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<RepoMatchNone>(m));
    EXPECT_EQ(match_targets(), k.targets);
  }
}

TEST_F(RepoMatchTest, SubversionIsAskedWhenGitFindsNothingAndRetriedPlain) {
  chat.register_repo(testing_support::svn_repo(7, "svn://svn.example/repo/trunk",
                                               "svn://svn.example/repo", "my-uuid"));
  const SvnInfo svn{"svn://svn.example/repo/trunk", "svn://svn.example/repo", "my-uuid"};
  const RepoMatch m = match_folder_repo(c, git(std::nullopt, std::nullopt), svn, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<RepoMatchOne>(m));
  EXPECT_EQ(std::get<RepoMatchOne>(m).key, "7");
  EXPECT_EQ(std::get<RepoMatchOne>(m).note,
            "이 폴더의 저장소가 등록된 app 프로젝트로 엽니다. 다른 프로젝트는 /project 로 "
            "선택합니다.");
  const std::string base =
      "/api/repos/match?kind=svn&origin=svn%3A%2F%2Fsvn.example%2Frepo%2Ftrunk";
  // The fake answers every request; a failing full request is what makes the
  // second one, so the first fails here.
  server.clear_log();
  server.on("GET", "/api/repos/match", [&](const testing_support::SeenRequest& r) {
    return r.target == base ? testing_support::json_answer(R"({"matches":[{"project_id":9,
           "project":"ops","kind":"group","group":"운영"}]})")
                            : testing_support::error_answer(500, "");
  });
  const RepoMatch again = match_folder_repo(c, std::nullopt, svn, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<RepoMatchOne>(again));
  EXPECT_EQ(std::get<RepoMatchOne>(again).key, "9");
  EXPECT_EQ(
      match_targets(),
      (std::vector<std::string>{base + "&repo=svn%3A%2F%2Fsvn.example%2Frepo&uuid=my-uuid", base}));

  server.clear_log();
  server.on("GET", "/api/repos/match", testing_support::error_answer(502, ""));
  const SvnInfo bare{"svn://svn.example/repo/trunk", std::nullopt, std::nullopt};
  EXPECT_TRUE(std::holds_alternative<RepoMatchNone>(
      match_folder_repo(c, std::nullopt, bare, std::nullopt)));
  EXPECT_EQ(match_targets(), (std::vector<std::string>{base, base}));
}

TEST_F(RepoMatchTest, TheServersPickDefaultsAndRepeats) {
  struct Case {
    const char* answer;
    std::vector<std::string> keys;  // empty: nothing
  } cases[] = {
      {R"({"matches":[{"project_id":7},{"project_id":8},{"project_id":9}],"pick":8})", {"8"}},
      {R"({"matches":[{"project_id":7},{"project_id":8}],"pick":3})", {"7", "8"}},
      {R"({"matches":[{"project_id":1,"is_default":true}]})", {}},
      {R"({"matches":[{"project_id":1,"is_default":true},{"project_id":8}]})", {"8"}},
      {R"({"matches":[{"project_id":7},{"project_id":7},{"project_id":"8"},{"project_id":9.0}]})",
       {"7"}},
      {R"({"matches":[{"project_id":7},{"project_id":-9}]})", {"7", "-9"}},
      {R"({"matches":{}})", {}},
  };
  for (const Case& k : cases) {
    server.on("GET", "/api/repos/match", testing_support::json_answer(k.answer));
    const RepoMatch m =
        match_folder_repo(c, git(kOrigin, std::nullopt), std::nullopt, std::nullopt);
    std::vector<std::string> keys;
    if (const auto* one = std::get_if<RepoMatchOne>(&m)) keys = {one->key};
    if (const auto* several = std::get_if<RepoMatchSeveral>(&m)) {
      for (const ProjectRow& r : several->rows) keys.push_back(r.key);
    }
    EXPECT_EQ(keys, k.keys) << k.answer;
  }
}

TEST_F(RepoMatchTest, MatchRowsCarryTheirGroups) {
  server.on("GET", "/api/repos/match",
            testing_support::json_answer(
                R"({"matches":[{"project_id":7,"project":"app","kind":"personal"},
                {"project_id":8,"project":"web","group":"플랫폼"},{"project_id":9}]})"));
  const auto rows = get_repo_matches(c, "/api/repos/match?origin=x").value();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (ProjectRow{"7", "app", "개인", true, false}));
  EXPECT_EQ(rows[1], (ProjectRow{"8", "web", "그룹 플랫폼", false, false}));
  EXPECT_EQ(rows[2], (ProjectRow{"9", "", "개인", false, false}));
  server.stop();
  EXPECT_FALSE(get_repo_matches(c, "/api/repos/match?origin=x").has_value());
}

TEST_F(RepoMatchTest, ARememberedProjectStaysUnlessItIsTheDefault) {
  chat.register_repo(testing_support::git_repo(8, kOrigin));
  // A remembered project that is not the default stays, even when the
  // repository is registered elsewhere.
  EXPECT_TRUE(std::holds_alternative<RepoMatchNone>(
      match_folder_repo(c, git(kOrigin, std::nullopt), std::nullopt, "7")));
  // The remembered default project gives way to the repository's project.
  const RepoMatch m = match_folder_repo(c, git(kOrigin, std::nullopt), std::nullopt, "1");
  ASSERT_TRUE(std::holds_alternative<RepoMatchOne>(m));
  EXPECT_EQ(std::get<RepoMatchOne>(m).key, "8");
  // ... unless the repository lists it too.
  chat.register_repo(testing_support::git_repo(1, kOrigin));
  EXPECT_TRUE(std::holds_alternative<RepoMatchNone>(
      match_folder_repo(c, git(kOrigin, std::nullopt), std::nullopt, "1")));
  // A project list that fails means nothing.
  server.on("GET", "/api/projects", testing_support::error_answer(500, ""));
  EXPECT_TRUE(std::holds_alternative<RepoMatchNone>(
      match_folder_repo(c, git(kOrigin, std::nullopt), std::nullopt, "1")));
}

}  // namespace
}  // namespace orvo::chat
