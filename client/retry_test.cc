/*
 * Exercises the retry loops against local servers while a recording sleeper stands in for the
 * waits, so schedules of several minutes finish at once. The recorded waits, the notices and the
 * requests counted by the server are checked against each other: n attempts mean n - 1 waits, and
 * one notice if n is above 1. The logout test runs in real time instead, because it checks a time
 * limit.
 */
#include "client/retry.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/raw_server.h"
#include "testing/server.h"

namespace orvo::client {
namespace {

namespace json = remote::json;
using testing_support::Answer;
using testing_support::TestServer;

// Dereferences the result without a check, so it suits only addresses that new_client accepts.
Client client_for(const std::string& url) {
  return *new_client(url, std::nullopt, 10);
}

// Records the waits instead of sleeping, and counts the notices.
struct Recorder {
  std::vector<int> waits;
  int notices = 0;
  // Runs inside the sleeper, that is between two attempts, so a test can change the server's state
  // at a chosen wait.
  std::function<void(int)> on_wait;
  Notice notice() {
    // The callback captures this, so the Recorder must outlive the call it is passed to.
    return [this] { ++notices; };
  }
  Sleeper sleeper() {
    return [this](std::chrono::seconds s) {
      waits.push_back(static_cast<int>(s.count()));
      if (on_wait) on_wait(static_cast<int>(s.count()));
    };
  }
};

// The argument is pasted in as raw JSON: true gives a boolean, while "\"true\"" gives a string.
Answer draining_answer(const char* draining_json) {
  return testing_support::json_answer(
      std::string(R"({"error":"재시작 중","detail":{"draining":)") + draining_json + "}}", 503);
}

TEST(PostWithRetry, WaitsWhileTheServerIsDownAndNoticesOnce) {
  const int port = testing_support::refused_port();
  std::unique_ptr<TestServer> server;
  Recorder rec;
  rec.on_wait = [&](int seconds) {
    // Attempt 1 fails and waits 2, attempt 2 fails and waits 4, and during that wait the server
    // starts on the port that refused so far; attempt 3 then gets the 201. The outer pointer keeps
    // the server alive after this callback returns.
    if (seconds != 4) return;
    server = std::make_unique<TestServer>(testing_support::ServerOptions{.port = port});
    server->on("POST", "/api/turns", testing_support::json_answer(R"({"turn":9})", 201));
  };
  const auto r = post_with_retry(client_for("http://127.0.0.1:" + std::to_string(port)),
                                 "/api/turns", json::Object(), {}, rec.notice(), rec.sleeper());
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(rec.waits, (std::vector<int>{2, 4}));
  EXPECT_EQ(rec.notices, 1);
  EXPECT_EQ(server->count("POST", "/api/turns"), 1u);
}

TEST(PostWithRetry, RetriesOnlyADrainingServer) {
  struct Case {
    const char* draining;
    size_t attempts;
  };
  for (const Case& c : {Case{"true", 3}, Case{"false", 1}, Case{"\"true\"", 1}, Case{"null", 1}}) {
    TestServer server;
    // Two draining answers come before the plain one, so only a client that keeps retrying gets
    // the 200, on its third attempt. For the other spellings the first 503 is final.
    server.on("POST", "/api/turns",
              testing_support::sequence({draining_answer(c.draining), draining_answer(c.draining),
                                         testing_support::json_answer("{}")}));
    Recorder rec;
    const auto r = post_with_retry(client_for(server.url()), "/api/turns", json::Object(), {},
                                   rec.notice(), rec.sleeper());
    ASSERT_TRUE(r.has_value()) << c.draining;
    EXPECT_EQ(server.count("POST", "/api/turns"), c.attempts) << c.draining;
    EXPECT_EQ(r->status, c.attempts == 3 ? 200 : 503) << c.draining;
    EXPECT_EQ(rec.notices, c.attempts == 3 ? 1 : 0) << c.draining;
  }
}

TEST(PostWithRetry, GivesTheLastOutcomeAfterEightAttempts) {
  TestServer server;
  server.on("POST", "/api/turns", draining_answer("true"));
  Recorder rec;
  const auto r = post_with_retry(client_for(server.url()), "/api/turns", json::Object(), {},
                                 rec.notice(), rec.sleeper());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 503);
  EXPECT_EQ(server.count("POST", "/api/turns"), 8u);
  EXPECT_EQ(rec.waits, (std::vector<int>{2, 4, 8, 15, 30, 60, 60}));
  // Running out of attempts still hands back the last 503 as a reply, not an error; check_status
  // is what turns it into an error with the body's text.
  EXPECT_EQ(check_status(*r).error().render(), "재시작 중");

  // Now the attempts run out with no server at all, so the final outcome is an error. Seven waits
  // again mean eight attempts.
  Recorder down;
  const Client gone =
      client_for("http://127.0.0.1:" + std::to_string(testing_support::refused_port()));
  const auto e =
      post_with_retry(gone, "/api/turns", json::Object(), {}, down.notice(), down.sleeper());
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().message(), "서버(" + gone.server + ")에 연결하지 못했습니다");
  EXPECT_EQ(down.waits.size(), 7u);
  EXPECT_EQ(down.notices, 1);
}

TEST(PostWithRetry, ResetAfterSendingIsFinal) {
  // The handler gets the request before it resets the connection, so the client cannot know
  // whether the POST took effect and must stop after one attempt.
  testing_support::RawServer raw([](const testing_support::RawRequest&) {
    return testing_support::RawAnswer{"", testing_support::RawAnswer::Act::Reset};
  });
  Recorder rec;
  const auto r = post_with_retry(client_for(raw.url()), "/api/turns", json::Object(), {},
                                 rec.notice(), rec.sleeper());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(raw.requests().size(), 1u);
  EXPECT_TRUE(rec.waits.empty());
  EXPECT_EQ(rec.notices, 0);
  // Sends another request to the same server, so it has to come after the request count is
  // checked.
  EXPECT_FALSE(try_post(client_for(raw.url()), "/api/turns", json::Object()).transient);
}

TEST(GetWithRetry, RetriesGatewayErrorsAndTransportFailures) {
  struct Case {
    std::vector<Answer> answers;
    size_t attempts;
    uint16_t status;  // 0: an error
  };
  const Answer ok = testing_support::json_answer(R"({"jobs":[1]})");
  // The last answer of a sequence repeats, so the lone 502 is served for all eight attempts. 500
  // and 404 lie outside 502 to 504 and end the loop at once. The reply one byte over kReplyLimit
  // fails as too large, which another try would not change.
  const Case cases[] = {
      {{testing_support::error_answer(502, "")}, 8, 502},
      {{testing_support::error_answer(504, ""), testing_support::error_answer(503, ""), ok},
       3,
       200},
      {{testing_support::error_answer(500, "")}, 1, 500},
      {{testing_support::error_answer(404, "")}, 1, 404},
      // A poll answer cut in its body is tried again, never read as empty.
      {{testing_support::cut_answer(R"({"jobs":[1,2]})", 4), ok}, 2, 200},
      {{testing_support::sized_answer(kReplyLimit + 1)}, 1, 0},
  };
  for (const Case& c : cases) {
    TestServer server;
    server.on("GET", "/api/jobs", testing_support::sequence(c.answers));
    Recorder rec;
    const auto r = get_with_retry(*new_client(server.url(), std::nullopt, 60), "/api/jobs", {},
                                  rec.notice(), rec.sleeper());
    EXPECT_EQ(server.count("GET", "/api/jobs"), c.attempts) << c.status;
    EXPECT_EQ(rec.waits.size(), c.attempts - 1) << c.status;
    EXPECT_EQ(rec.notices, c.attempts > 1 ? 1 : 0) << c.status;
    ASSERT_EQ(r.has_value(), c.status != 0) << c.status;
    if (r) {
      EXPECT_EQ(r->status, c.status);
      if (c.status == 200) {
        // The cut answer held [1,2], so [1] proves that the result comes from the whole answer
        // that followed and not from the broken piece.
        EXPECT_EQ(json::to_compact_text(r->json), R"({"jobs":[1]})");
      }
    }
  }
}

TEST(GetWithRetry, ResetIsRetried) {
  int seen = 0;
  testing_support::RawServer raw([&seen](const testing_support::RawRequest&) {
    // Requests 1 and 2 are reset and request 3 is answered, hence the waits 2 and 4. The same
    // reset ends a POST at once.
    if (++seen < 3) return testing_support::RawAnswer{"", testing_support::RawAnswer::Act::Reset};
    return testing_support::RawAnswer{testing_support::raw_http_answer(200, "[]")};
  });
  Recorder rec;
  const auto r =
      get_with_retry(client_for(raw.url()), "/api/jobs", {}, rec.notice(), rec.sleeper());
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(rec.waits, (std::vector<int>{2, 4}));
}

TEST(Logout, PostsAnEmptyObjectAndSwallowsEverything) {
  TestServer server;
  server.on("POST", "/api/logout", testing_support::error_answer(500, "x"));
  // The values follow the member order of Session: server, cookie, user, saved_at, insecure,
  // device.
  logout({server.url(), "orvo_session=c", "u", 1, false, std::nullopt});
  const auto seen = server.requests("POST", "/api/logout");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "{}");
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=c");

  TestServer silent;
  // This server accepts the request but gives no answer, so logout returns only through its own
  // 2-second limit; the 4000 ms bound leaves room for a slow machine.
  silent.on("POST", "/api/logout", testing_support::hanging_answer());
  const auto start = std::chrono::steady_clock::now();
  logout({silent.url(), "orvo_session=c", "u", 1, false, std::nullopt});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  // Nothing is compared here: the call just has to return for an address whose scheme is neither
  // http nor https.
  logout({"ftp://not-an-address", "c", "u", 1, false, std::nullopt});
}

}  // namespace
}  // namespace orvo::client
