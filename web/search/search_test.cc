/*
 * Runs search against a local server with canned answers and checks both the request it sends and
 * how it reads the reply. ToLoopback is given that server's port, so the host names in the
 * endpoints are only sample text. format_hits and timeout_from_secs are tested directly, without a
 * server.
 */
#include "web/search/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "testing/raw_server.h"
#include "testing/server.h"
#include "web/http/test_support.h"

namespace web {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;

// Gives the same answer to each request. The lambda captures status and body by value because it
// is used after this function has returned.
RawServer answering(int status, std::string body) {
  return RawServer([status, body](const RawRequest&) {
    return RawAnswer{testing_support::raw_http_answer(status, body)};
  });
}

// A success becomes "(no error)", so a case that should have failed shows up as a plain text
// mismatch.
std::string error_of(const Result<std::vector<Hit>>& r) {
  return r ? "(no error)" : r.error().message();
}

TEST(Search, SendsOneCompactPostWithTheKey) {
  RawServer server = answering(200, R"({"results":[]})");
  http::ToLoopback connector(server.port());
  // The blanks and line feed around the key must be gone from the Authorization header checked
  // below.
  const auto hits = search(connector, "http://search.test/v1/search", "  k-123 \n", "서울 날씨", 9);
  ASSERT_TRUE(hits) << hits.error().message();
  EXPECT_TRUE(hits->empty());
  // One call makes one request; a repeat would show here.
  ASSERT_EQ(server.requests().size(), 1u);
  const RawRequest seen = server.requests()[0];
  EXPECT_EQ(seen.request_line(), "POST /v1/search HTTP/1.1");
  // Compared as exact text: the order of the members, the missing blanks and the unescaped Korean
  // letters all count.
  EXPECT_EQ(
      seen.body,
      R"({"chunks_per_source":3,"max_results":8,"query":"서울 날씨","search_depth":"basic"})");
  // Order counts as well. search itself sets User-Agent, Accept, Content-Type and Authorization;
  // the other four are added by the HTTP layer.
  const std::vector<std::string> names = {
      "Host",          "User-Agent",     "Accept",          "Content-Type",
      "Authorization", "Content-Length", "Accept-Encoding", "Connection"};
  EXPECT_EQ(seen.header_names(), names);
  EXPECT_EQ(seen.header("Authorization"), "Bearer k-123");
  EXPECT_EQ(seen.header("User-Agent"),
            "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; Orvo-Agent/1.0");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
}

TEST(Search, StatusAndBodyFailures) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // 302 is an error like 500, as only 200 to 299 count as success. The last row has a good status
  // but a body that is not JSON, which gives the general text with no detail behind it.
  const Case cases[] = {
      {401, "{}", "Web search authentication failed (HTTP 401)"},
      {429, "{}", "Web search rate limited (HTTP 429)"},
      {500, "{}", "Web search request failed (HTTP 500)"},
      {302, "{}", "Web search request failed (HTTP 302)"},
      {200, "<html>busy</html>", "Unable to search the web for rust"},
  };
  for (const Case& c : cases) {
    RawServer server = answering(c.status, c.body);
    http::ToLoopback connector(server.port());
    EXPECT_EQ(error_of(search(connector, "http://s.test/", "k", "rust", 5)), c.error) << c.status;
  }
  // Nothing accepts the connection here, so the failure comes from the transport. Only the start
  // of the text is compared, since the reason after the colon comes from the layer below.
  http::ToLoopback nobody(testing_support::refused_port());
  const std::string down = error_of(search(nobody, "http://s.test/", "k", "rust", 5));
  EXPECT_TRUE(down.starts_with("Unable to search the web for rust: ")) << down;
}

TEST(Search, HitsWithoutAUsableAddressArePassedOver) {
  // Of the six items only the first and last have a url that is a string and not empty. The last
  // also has a number as title and an empty date, which must not cost it its place.
  RawServer server = answering(200, R"({"results":[
      {"url":"https://a.test/","title":"A","content":"first","published_date":"2024-05-01"},
      {"title":"no url"},
      {"url":"","title":"empty url"},
      {"url":7},
      "not an object",
      {"url":"https://b.test/","title":3,"published_date":""}]})");
  http::ToLoopback connector(server.port());
  const auto hits = search(connector, "http://s.test/", "k", "q", 5);
  ASSERT_TRUE(hits) << hits.error().message();
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ((*hits)[0].url, "https://a.test/");
  EXPECT_EQ((*hits)[0].published_date, "2024-05-01");
  EXPECT_EQ((*hits)[1].url, "https://b.test/");
  EXPECT_EQ((*hits)[1].title, "");
  // An empty date is stored as no date, not as an empty string.
  EXPECT_EQ((*hits)[1].published_date, std::nullopt);

  // Valid JSON without a "results" array: an object in its place, no such member, and an array at
  // the top. Each is a success with no hits, not an error.
  for (const std::string body : {R"({"results":{"url":"x"}})", R"({"answer":"none"})", "[]"}) {
    RawServer other = answering(200, body);
    http::ToLoopback to(other.port());
    const auto none = search(to, "http://s.test/", "k", "q", 5);
    ASSERT_TRUE(none) << body;
    EXPECT_TRUE(none->empty()) << body;
  }
}

TEST(FormatHits, Blocks) {
  EXPECT_EQ(format_hits({}), "No search results found. Please try a different query.");
  // The second hit has nothing but its url, which serves as title too, and ends after its heading.
  // The third has a date of blanks, which must leave no "Published:" line.
  const std::vector<Hit> hits = {
      {"https://a.test/", " Title A ", " body A \n", " 2024-05-01 "},
      {"https://b.test/", "   ", "  ", std::nullopt},
      {"https://c.test/", "C", "body C", "  "},
  };
  EXPECT_EQ(format_hits(hits),
            "## [Title A](https://a.test/)\nPublished: 2024-05-01\n\nbody A\n\n"
            "## [https://b.test/](https://b.test/)\n\n"
            "## [C](https://c.test/)\n\nbody C");
}

TEST(TimeoutFromSecs, WholeSecondsUpTo120) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Not a number and infinity take the default, while large finite values take the cap. 119.5
  // reaches 120 by rounding up, 500 by the cap, and 1e300 would not fit an unsigned if it were
  // converted first.
  const std::pair<std::optional<double>, unsigned> cases[] = {
      {std::nullopt, 30}, {0.0, 30}, {-4.0, 30},   {nan, 30},    {inf, 30},    {0.2, 1},
      {7.0, 7},           {7.01, 8}, {119.5, 120}, {500.0, 120}, {1e300, 120},
  };
  // The input is added to the message because several rows expect the same result.
  for (const auto& [in, want] : cases)
    EXPECT_EQ(timeout_from_secs(in), want) << (in ? std::to_string(*in) : "none");
}

}  // namespace
}  // namespace web
