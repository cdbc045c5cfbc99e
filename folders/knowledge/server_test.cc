/*
 * Drives the knowledge sync and the single item requests through the real client against a local
 * HTTP server. One test makes a round trip with a fake knowledge store, one feeds chosen statuses
 * and bodies to the item calls, and one lets the connection fail.
 */
#include "folders/knowledge/server.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/knowledge_fake.h"
#include "testing/process.h"
#include "testing/server.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;
using testing_support::FakeKnowledge;
using testing_support::TempDir;
using testing_support::TestServer;

client::Client client_for(const TestServer& server) {
  return client::new_client(server.url(), "orvo_session=s1", 10).value();
}

// A whole run over HTTP: the server's files come down, a local change goes
// up, with the session's cookie and Origin and JSON both ways.
TEST(KnowledgeOverHttp, SyncRunThroughTheServerClient) {
  TestServer http;
  FakeKnowledge server(5);
  server.add_routes(http);
  const int64_t id = server.add_instruction("", "a.md", "server text");
  TempDir dir;
  const client::Client c = client_for(http);

  const Result<SyncReport> first = sync_folder(c, dir.path(), 5, false);
  ASSERT_TRUE(first.has_value()) << first.error().render();
  EXPECT_EQ(first->downloaded, std::vector<std::string>{"개발 지침/a.md"});
  // The server's text has no line break at its end, but the file written from it has one.
  EXPECT_EQ(testing_support::read_file(dir.file("개발 지침/a.md")), "server text\n");

  dir.write("개발 지침/a.md", "local text\n");
  // The first run left its state file in the same folder, so this run knows the file by id and rev
  // and sends an update, not a new item.
  const Result<SyncReport> second = sync_folder(c, dir.path(), 5, false);
  ASSERT_TRUE(second.has_value()) << second.error().render();
  EXPECT_EQ(second->updated, std::vector<std::string>{"개발 지침/a.md"});
  EXPECT_EQ(*server.item(id).find("body"), json::Value("local text\n"));

  const std::vector<testing_support::SeenRequest> puts =
      http.requests("PUT", "/api/namespaces/5/knowledge/" + std::to_string(id));
  // The server has seen both runs, so a single PUT also shows that the first run sent nothing
  // back.
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, R"({"base_rev":1,"body":"local text\n"})");
  EXPECT_EQ(puts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(puts[0].header("Accept"), "application/json");
  EXPECT_EQ(puts[0].header("Cookie"), "orvo_session=s1");
  EXPECT_EQ(puts[0].header("Origin"), http.url());
}

// How answers read: the cases go through the real client and HTTP.
TEST(KnowledgeOverHttp, AnswersAndTheirErrors) {
  TestServer http;
  const std::string item = "/api/namespaces/5/knowledge/9";
  // Sets the answer of one method for the item's path; setting it again for the same method takes
  // the place of the earlier answer.
  const auto answer_with = [&](const std::string& method, int status, std::string body) {
    testing_support::Answer a;
    a.status = status;
    a.body = std::move(body);
    http.on(method, item, a);
  };
  ClientTransport t(client_for(http));
  const json::Object change;

  answer_with("PUT", 409, R"({"error":"stale","detail":{"current_rev":7}})");
  const Result<PutOutcome> stale = put_item(t, 5, 9, change);
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(std::get<Stale>(*stale).current_rev, 7);

  // A current_rev given as a string is no rev, so this 409 is not read as Stale and becomes the
  // general error with its code.
  answer_with("PUT", 409, R"({"detail":{"current_rev":"7"}})");
  EXPECT_EQ(put_item(t, 5, 9, change).error().render(), "서버가 오류로 답했습니다(응답 코드 409)");

  // An item that is already gone counts as deleted, so 404 is a success here.
  answer_with("DELETE", 404, "");
  EXPECT_TRUE(delete_item(t, 5, 9).has_value());

  // With status 200 a body that does not parse gives an empty row, not an error; with 500 the
  // status alone decides.
  answer_with("GET", 200, "not json");
  EXPECT_EQ(get_item(t, 5, 9), ItemRow{});
  answer_with("GET", 500, "not json");
  EXPECT_EQ(get_item(t, 5, 9).error().render(), "서버가 오류로 답했습니다(응답 코드 500)");
  // An empty error text is treated like none and the general message is used, while the text of
  // the 403 below is shown as it is.
  answer_with("GET", 400, R"({"error":""})");
  EXPECT_EQ(get_item(t, 5, 9).error().render(), "서버가 오류로 답했습니다(응답 코드 400)");
  answer_with("GET", 403, R"({"error":"권한이 없습니다"})");
  EXPECT_EQ(get_item(t, 5, 9).error().render(), "권한이 없습니다");
  // For 401 the server's own text "x" is dropped in favour of the message to log in again.
  answer_with("GET", 401, R"({"error":"x"})");
  EXPECT_EQ(get_item(t, 5, 9).error().render(), "로그인이 끝났습니다. 다시 로그인하십시오");

  http.on("POST", "/api/namespaces/5/knowledge",
          testing_support::json_answer(R"({"item":{"id":31,"rev":1,"kind":"instruction"}})"));
  const Result<Created> created = create_item(t, 5, change);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->id, 31);
  EXPECT_EQ(created->row.rev, 1);
}

TEST(KnowledgeOverHttp, TransportFailuresComeFromTheClient) {
  // Nothing accepts the connection, so there is no answer to read and the client's own error must
  // pass through sync_folder. Only its beginning is compared, since the port is picked at run
  // time.
  client::Client c =
      client::new_client("http://127.0.0.1:" + std::to_string(testing_support::refused_port()),
                         std::nullopt, 5)
          .value();
  TempDir dir;
  const Result<SyncReport> r = sync_folder(c, dir.path(), 5, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("서버(http://127.0.0.1:")) << r.error().render();
}

}  // namespace
}  // namespace orvo::filesync
