/*
 * Checks the request body, the reading of replies and the fallback from a remembered project. The
 * first two tests call the functions directly. The others post to a fake server and then look at
 * the requests it received, since the number of attempts matters as much as the result.
 */
#include "chat/namespaces.h"

#include <gtest/gtest.h>

#include "chat/test_chat.h"

namespace orvo::chat {
namespace {

namespace json = remote::json;
using testing_support::ChatServer;
using testing_support::TestServer;

// A number must be in plain form and fit a signed 64-bit integer to be sent as project_id: "042"
// has a leading zero and 9223372036854775808 is one past the maximum, so both travel as names.
TEST(NamespaceRequest, BodyCarriesAnIdOrATrimmedName) {
  struct Case {
    const char* project;
    const char* body;
  } cases[] = {
      {"42", R"({"namespace":"default","project_id":42})"},
      {"  my app ", R"({"namespace":"default","project":"my app"})"},
      {"042", R"({"namespace":"default","project":"042"})"},
      {"9223372036854775808", R"({"namespace":"default","project":"9223372036854775808"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_compact_text(namespace_request_body(c.project, "default")), c.body);
  }
}

// Numbers have to be JSON integers: 5.0 is refused as a namespace_id, and a project_id given as
// the string "42" is ignored. The text sent then fills in untrimmed, as " name " shows.
TEST(NamespaceRequest, ReplyReading) {
  struct Case {
    const char* answer;
    const char* sent;
    // No value means that reading must fail.
    std::optional<NamespaceInfo> info;
  } cases[] = {
      {R"({"namespace_id":5,"project":"app","project_id":42})", "42",
       NamespaceInfo{"app", "42", 5}},
      {R"({"namespace_id":-5})", "42", NamespaceInfo{"42", "42", -5}},
      {R"({"namespace_id":5,"project_id":"42"})", " name ", NamespaceInfo{" name ", " name ", 5}},
      {R"({"namespace_id":5.0})", "42", std::nullopt},
      {R"({"project":"app"})", "42", std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<NamespaceInfo> r = read_namespace_reply(json::parse(c.answer).value(), c.sent);
    if (c.info) {
      EXPECT_EQ(r.value(), *c.info) << c.answer;
    } else {
      ASSERT_FALSE(r.has_value()) << c.answer;
      EXPECT_EQ(r.error().render(), "서버가 namespace id 를 주지 않았습니다");
    }
  }
}

using OpenNamespace = test::ServerTest;

// Project 77 does not exist on the fake server, so the first request gets a 404 and the second
// names the default project, 1, with the same namespace.
TEST_F(OpenNamespace, ARememberedProjectThatIsGoneOpensTheDefaultOnce) {
  chat.add_project(testing_support::personal_project(1, "기본", true));
  const NamespaceOpen open = open_namespace_or_pick(c, "77", "work", true).value();
  EXPECT_TRUE(open.fell_back);
  EXPECT_EQ(open.info.project_key, "1");
  EXPECT_EQ(open.info.project, "기본");
  const auto bodies = chat.namespace_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(json::to_compact_text(bodies[1]), R"({"namespace":"work","project_id":1})");
}

// In these rows the 404 has to reach the caller after a single request.
TEST_F(OpenNamespace, NoFallbackWithoutTheRememberedFlagOrADifferentDefault) {
  struct Case {
    bool remembered;
    bool with_default;
    const char* project;
  } cases[] = {
      {false, true, "77"},  // given by --project or chosen from the list
      {true, false, "77"},  // the server has no default project
      {true, false, "1"},   // the default project itself is gone
  };
  for (const Case& c0 : cases) {
    // Each row gets a fresh server, so that projects and request counts do not carry over.
    TestServer s;
    ChatServer fake(s);
    if (c0.with_default) fake.add_project(testing_support::personal_project(2, "기본", true));
    // Here the default project is listed but opening it fails, so the fallback finds the key it
    // started with and gives up.
    if (std::string_view(c0.project) == "1") {
      s.on("POST", "/api/namespaces", testing_support::error_answer(404, "없습니다"));
      fake.add_project(testing_support::personal_project(1, "x", true));
    }
    const client::Client cl = client::new_client(s.url(), "orvo_session=t", 5).value();
    const auto r = open_namespace_or_pick(cl, c0.project, "default", c0.remembered);
    ASSERT_FALSE(r.has_value()) << c0.project;
    // A count of 2 would mean that a fallback was tried.
    EXPECT_EQ(s.count("POST", "/api/namespaces"), 1u) << c0.project;
  }
}

// The name is sent trimmed, and the key returned is the new project's number, not the text.
TEST_F(OpenNamespace, ANewNameCreatesTheProject) {
  const NamespaceOpen open = open_namespace_or_pick(c, " 새 앱 ", "default", false).value();
  EXPECT_FALSE(open.fell_back);
  EXPECT_EQ(open.info.project, "새 앱");
  EXPECT_EQ(chat.projects().back().name, "새 앱");
  EXPECT_EQ(open.info.project_key, std::to_string(chat.projects().back().id));
}

}  // namespace
}  // namespace orvo::chat
