/*
 * Checks the exchange against a real loopback server that plays back fixed raw bytes. ToLoopback
 * stands in as the connector and leads any host name to that server's port, so the addresses under
 * test never need to resolve. Tests of the answer mostly go through the exchange helper, which
 * returns only the result; tests that inspect what was sent, or what the connector was asked for,
 * build the server and connector themselves. Where an answer must be judged without waiting for
 * more bytes, the server hangs instead of closing, and a client that read on would end in the
 * time-out text.
 */
#include "web/http/exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/raw_server.h"
#include "testing/server.h"
#include "web/http/test_support.h"

namespace web::http {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;

// The lambda copies the bytes and the act because it lives on in the server after this function
// returns. Every request gets the same answer.
RawServer answering(std::string bytes, RawAnswer::Act act = RawAnswer::Act::Write) {
  return RawServer([bytes, act](const RawRequest&) { return RawAnswer{bytes, act}; });
}

// One exchange against a server that answers with these bytes.
Result<HttpResponse> exchange(const std::string& answer,
                              HttpRequest req = get_request("http://a.test/"),
                              RawAnswer::Act act = RawAnswer::Act::Write) {
  // Server and connector last only for this call. The result stays usable because HttpResponse
  // owns its strings.
  RawServer server = answering(answer, act);
  ToLoopback to(server.port());
  return request(to, req);
}

// Covers how an address becomes the request line and the Host header when no proxy is involved.
TEST(RequestHead, TargetHostAndHeaderOrder) {
  struct Case {
    std::string url;
    std::string line;
    std::string host;
  };
  // The port shows in Host only when it differs from the scheme's default: 8080 stays and a
  // written 80 disappears. IPv6 hosts keep their brackets with or without a port. The host comes
  // out in lower case, while the path is sent as spelled.
  const Case cases[] = {
      {"http://a.test", "GET / HTTP/1.1", "a.test"},
      {"http://a.test?q=1", "GET /?q=1 HTTP/1.1", "a.test"},
      {"http://a.test/p/q?r#frag", "GET /p/q?r HTTP/1.1", "a.test"},
      {"http://A.Test:8080/x", "GET /x HTTP/1.1", "a.test:8080"},
      {"http://a.test:80/x", "GET /x HTTP/1.1", "a.test"},
      {"http://[2001:db8::1]:8080/", "GET / HTTP/1.1", "[2001:db8::1]:8080"},
      {"http://[2001:db8::1]/", "GET / HTTP/1.1", "[2001:db8::1]"},
      // Blanks, controls and non-ASCII in the path are sent encoded: no text
      // of an address can end the request line early.
      {"http://a.test/a b/\xed\x95\x9c?x=1 HTTP/1.1\r\nX: y",
       "GET /a%20b/%ED%95%9C?x=1%20HTTP/1.1%0D%0AX:%20y HTTP/1.1", "a.test"},
  };
  for (const Case& c : cases) {
    // A 204 ends the exchange at the head, so these cases do not depend on how bodies are read.
    RawServer server = answering("HTTP/1.1 204 No Content\r\n\r\n");
    ToLoopback to(server.port());
    const auto got = request(to, get_request(c.url));
    ASSERT_TRUE(got.has_value()) << c.url << ": " << got.error().message();
    // Stops the test before the indexing below if no request arrived.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].request_line(), c.line) << c.url;
    EXPECT_EQ(server.requests()[0].header("Host"), c.host) << c.url;
    // The exact list also proves that a request without a body sends no Content-Length.
    EXPECT_EQ(server.requests()[0].header_names(),
              (std::vector<std::string>{"Host", "Accept-Encoding", "Connection"}));
  }
}

// Pins the order on the wire: Host first, then the caller's headers as given, then the computed
// length, then the two fixed headers.
TEST(RequestHead, CallerHeadersThenBodyLengthThenTheFixedEnd) {
  RawServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  ToLoopback to(server.port());
  HttpRequest req = get_request("http://a.test/search");
  req.method = "POST";
  req.headers = {{"User-Agent", "orvo"}, {"Content-Type", "application/json"}};
  req.body = R"({"q":"x"})";
  ASSERT_TRUE(request(to, req).has_value());
  const RawRequest seen = server.requests().at(0);
  EXPECT_EQ(seen.request_line(), "POST /search HTTP/1.1");
  EXPECT_EQ(seen.header_names(),
            (std::vector<std::string>{"Host", "User-Agent", "Content-Type", "Content-Length",
                                      "Accept-Encoding", "Connection"}));
  // The body {"q":"x"} is nine bytes long.
  EXPECT_EQ(seen.header("Content-Length"), "9");
  EXPECT_EQ(seen.header("Accept-Encoding"), "identity");
  EXPECT_EQ(seen.header("Connection"), "close");
  EXPECT_EQ(seen.body, R"({"q":"x"})");
  // The connector is asked for port 80 although the address names none, so the default is filled
  // in before connecting.
  EXPECT_EQ(to.asked, std::vector<std::string>{"http a.test 80"});
}

TEST(RequestHead, AbsoluteFormThroughAnHttpProxy) {
  RawServer proxy = answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ToLoopback to(proxy.port(), /*via_proxy=*/true);
  // The blanks around the address and the fragment must be gone before the absolute form is built,
  // since with a proxy the address itself becomes the request target.
  const auto got = request(to, get_request(" http://a.test:8080/x?y#z "));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // Sent directly, the target would be just "/x?y".
  EXPECT_EQ(proxy.requests().at(0).request_line(), "GET http://a.test:8080/x?y HTTP/1.1");
  EXPECT_EQ(proxy.requests().at(0).header("Host"), "a.test:8080");
}

// The empty record of the connector shows that a refused address never gets as far as a
// connection.
TEST(RequestRefusals, AddressProblemsComeBeforeAnyConnection) {
  struct Case {
    std::string url;
    std::string error;
  };
  // The first address has no "://" and is refused by request itself. The others have one and are
  // refused by check_web_url, which has to give the same text for a foreign scheme.
  const Case cases[] = {
      {"a.test/x", "URL must use http:// or https://"},
      {"ftp://a.test/x", "URL must use http:// or https://"},
      {"http://me@a.test/", "URL must not include credentials"},
      {"http://a.test:/", "주소 모양이 올바르지 않다"},
  };
  for (const Case& c : cases) {
    ToLoopback to(testing_support::refused_port());
    EXPECT_EQ(error_of(request(to, get_request(c.url))), c.error);
    EXPECT_TRUE(to.asked.empty());
  }
}

TEST(Answer, InterimHeadsAreSkipped) {
  const auto got = exchange(
      "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->status, 200);
  // Only the final head's header is left: neither X-Interim nor Link may leak into it.
  EXPECT_EQ(got->headers, (HeaderList{{"Content-Length", "2"}}));
  EXPECT_EQ(got->body, "ok");
}

// No body is awaited: the server keeps the connection open, and a client that
// waited would run into the deadline.
TEST(Answer, NoBodyForHeadAnd204And304) {
  for (const char* status : {"204 No Content", "304 Not Modified"}) {
    // The announced ten bytes never come, so a client that trusted Content-Length here would hang.
    const auto got = exchange(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 10\r\n\r\n",
                              get_request("http://a.test/"), RawAnswer::Act::Hang);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->body, "");
  }
  HttpRequest head = get_request("http://a.test/");
  // Only the method tells the client that this 200 has no body; status and headers look like those
  // of an ordinary answer.
  head.method = "HEAD";
  const auto got =
      exchange("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", head, RawAnswer::Act::Hang);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "");
}

TEST(Answer, RedirectsAreReturnedNotFollowed) {
  RawServer server =
      answering("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n");
  ToLoopback to(server.port());
  const auto got = request(to, get_request("http://a.test/first"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, 302);
  EXPECT_EQ(find_header(*got, "location"), "/next");
  // A followed redirect would have shown up as a second request.
  EXPECT_EQ(server.requests().size(), 1u);
}

// Each case is the Transfer-Encoding value, the raw bytes after the head, and either the decoded
// body or the error.
TEST(Answer, ChunkedBodies) {
  struct Case {
    std::string te;
    std::string chunks;
    std::string body;  // when error is empty
    std::string error;
  };
  const std::string bad = "chunked 본문 모양이 이상하다";
  // The size 1 with sixteen zeros does not fit in 64 bits and fails as a bad shape, while sixteen
  // f digits do fit and are refused by the body limit. The two cases with 5000 filler bytes pass
  // the 4096 byte line limit, once in the size line and once in the line after the data, though
  // the size itself is just 5. Under "identity" the same framing bytes are plain body, read to the
  // end of the connection.
  const Case cases[] = {
      {"chunked", "5\r\nhello\r\n0\r\n\r\n", "hello", ""},
      {"chunked", "5;name=value\r\nhello\r\n6 ; x\r\n world\r\n0\r\nTrailer: t\r\n\r\n",
       "hello world", ""},
      {"gzip, Chunked", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789", ""},
      {"chunked", "zz\r\nhello\r\n0\r\n\r\n", "", bad},
      {"chunked", "\r\nhello\r\n", "", bad},
      {"chunked", "5\r\nhello\r\n", "", bad},  // the stream ends where a size is due
      {"chunked", "10000000000000000\r\n", "", bad},
      {"chunked", std::string(5000, '0') + "5\r\nhello\r\n0\r\n\r\n", "", bad},
      {"chunked", "5\r\nhello" + std::string(5000, ' ') + "\r\n0\r\n\r\n", "", bad},
      {"chunked", "ffffffffffffffff\r\n", "", "Response too large (exceeds 5242880 byte limit)"},
      {"identity", "5\r\nhello\r\n0\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    const auto got =
        exchange("HTTP/1.1 200 OK\r\nTransfer-Encoding: " + c.te + "\r\n\r\n" + c.chunks);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.chunks << ": " << got.error().message();
      EXPECT_EQ(got->body, c.body);
    } else {
      EXPECT_EQ(error_of(got), c.error) << c.chunks;
    }
  }
}

// The limit applies to the sum of the chunks and not to each one alone.
TEST(Answer, ChunksCountAgainstTheBodyLimit) {
  HttpRequest req = get_request("http://a.test/");
  req.max_body = 10;
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // After 6 bytes 4 are left: a chunk of 4 fills the body exactly to the limit, while the chunk of
  // 5 in the next check is refused though it is below 10 by itself.
  EXPECT_EQ(exchange(head + "6\r\n012345\r\n4\r\n6789\r\n0\r\n\r\n", req)->body, "0123456789");
  EXPECT_EQ(error_of(exchange(head + "6\r\n012345\r\n5\r\n6789a\r\n0\r\n\r\n", req)),
            "Response too large (exceeds 10 byte limit)");
}

TEST(Answer, ContentLengthAtTheLimit) {
  // 5242880 is the default max_body of HttpRequest, so the length below is the largest one
  // accepted without setting a limit.
  const std::string limit_body(5242880, 'x');
  const auto at = exchange("HTTP/1.1 200 OK\r\nContent-Length: 5242880\r\n\r\n" + limit_body);
  ASSERT_TRUE(at.has_value()) << at.error().message();
  EXPECT_EQ(at->body.size(), 5242880u);
  // Refused from the head alone: the server sends no body and keeps the line open.
  EXPECT_EQ(error_of(exchange("HTTP/1.1 200 OK\r\nContent-Length: 5242881\r\n\r\n",
                              get_request("http://a.test/"), RawAnswer::Act::Hang)),
            "Response too large (exceeds 5242880 byte limit)");
}

TEST(Answer, BodyWithoutLengthReadsToTheEndUpToTheLimit) {
  HttpRequest req = get_request("http://a.test/");
  // More than two pieces of 16384 bytes, so the body has to be put together from at least three
  // reads.
  req.max_body = 40000;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const auto at = exchange(head + std::string(40000, 'b'), req);
  ASSERT_TRUE(at.has_value()) << at.error().message();
  EXPECT_EQ(at->body, std::string(40000, 'b'));
  // The limit is inclusive: one byte more than 40000 turns the same answer into an error.
  EXPECT_EQ(error_of(exchange(head + std::string(40001, 'b'), req)),
            "Response too large (exceeds 40000 byte limit)");
  // A length that does not parse means no length.
  EXPECT_EQ(exchange("HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabcdef", req)->body, "abcdef");
}

// An end before any byte has its own message naming host and port; an end within a counted body is
// a read error.
TEST(Answer, EndsTooEarly) {
  RawServer server = answering("");
  ToLoopback to(server.port());
  EXPECT_EQ(error_of(request(to, get_request("http://a.test/"))),
            "a.test:80 가 답 없이 연결을 끊었다");
  const std::string cut = error_of(exchange("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
  // Only the prefix is compared, because the rest is the stream's own error text.
  EXPECT_TRUE(cut.starts_with("응답을 읽지 못했다: ")) << cut;
}

// Silence must end in the same time-out text whether it falls before the status line or in the
// middle of a body.
TEST(Answer, SilentServerFailsAtTheDeadline) {
  const auto budget = std::chrono::milliseconds(300);
  for (const char* sent : {"", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}) {
    HttpRequest req = get_request("http://a.test/", budget);
    // Deliberately unlike the 300 ms budget: the message has to quote this field, while the
    // waiting follows the deadline.
    req.timeout_s = 7;
    const auto start = Clock::now();
    const auto got = exchange(sent, req, RawAnswer::Act::Hang);
    // Guards against a client that gives up before its time is used.
    EXPECT_GE(Clock::now() - start, budget);
    EXPECT_EQ(error_of(got), "7초 안에 답이 없었다");
  }
}

// Probes the field count and the byte count of a head on both sides of their limits.
TEST(Answer, HeadLimits) {
  // Makes n small, distinct header lines, few enough bytes that the field count is what fails
  // first.
  const auto lines = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "X-" + std::to_string(i) + ": v\r\n";
    return s;
  };
  const std::string too_big = "응답 머리가 너무 크다";
  // 300 lines and Content-Length make 301 fields, the most that can be stored. With 301 lines the
  // Content-Length would be the 302nd, and the next check expects that to fail.
  const auto ok301 = exchange("HTTP/1.1 200 OK\r\n" + lines(300) + "Content-Length: 0\r\n\r\n");
  ASSERT_TRUE(ok301.has_value()) << ok301.error().message();
  EXPECT_EQ(ok301->headers.size(), 301u);
  EXPECT_EQ(error_of(exchange("HTTP/1.1 200 OK\r\n" + lines(301) + "Content-Length: 0\r\n\r\n")),
            too_big);
  // One header line of exactly 65,536 bytes with its line end, then one more byte.
  const std::string full = "X: " + std::string(65536 - 5, 'v') + "\r\n";
  ASSERT_EQ(full.size(), 65536u);
  // The closing blank line must still be readable although the header line used up the whole
  // budget.
  const auto at = exchange("HTTP/1.1 200 OK\r\n" + full + "\r\n");
  ASSERT_TRUE(at.has_value()) << at.error().message();
  EXPECT_EQ(at->headers.at(0).second.size(), 65531u);
  // After the full line only two bytes may still be read, enough for the blank line but not for
  // the three bytes of "Y" and its line end.
  EXPECT_EQ(error_of(exchange("HTTP/1.1 200 OK\r\n" + full + "Y\r\n\r\n")), too_big);
  // Lines that never end fail once they pass the budget, without waiting for more.
  EXPECT_EQ(error_of(exchange("HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'v'),
                              get_request("http://a.test/"), RawAnswer::Act::Hang)),
            too_big);
  // The status line has a limit of its own, equal in size to that of the header lines.
  EXPECT_EQ(error_of(exchange("HTTP/1.1 200 " + std::string(70000, 'v'),
                              get_request("http://a.test/"), RawAnswer::Act::Hang)),
            too_big);
  // Each interim head has limits of its own.
  const auto interim =
      exchange("HTTP/1.1 100 Continue\r\n" + lines(250) + "\r\nHTTP/1.1 200 OK\r\n" + lines(250) +
               "Content-Length: 0\r\n\r\n");
  ASSERT_TRUE(interim.has_value()) << interim.error().message();
  // 250 lines and Content-Length of the final head. A count shared by both heads would reach 500
  // and fail.
  EXPECT_EQ(interim->headers.size(), 251u);
}

// Shows what is kept and what is dropped: the line without a colon disappears, repeated names and
// an empty value stay, and names keep their spelling and order.
TEST(Answer, HeaderLinesAsReceived) {
  const auto got = exchange(
      "HTTP/1.1 200 OK\r\nContent-Type:  text/html \r\nno colon here\r\nSet-Cookie: a=1\r\n"
      "set-cookie: b=2\r\nX-Empty:\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->headers, (HeaderList{{"Content-Type", "text/html"},
                                      {"Set-Cookie", "a=1"},
                                      {"set-cookie", "b=2"},
                                      {"X-Empty", ""},
                                      {"Content-Length", "0"}}));
  EXPECT_EQ(find_header(*got, "content-type"), "text/html");
  // Both cookie headers match this name; the earlier one wins.
  EXPECT_EQ(find_header(*got, "SET-COOKIE"), "a=1");
  // A missing header gives nullopt, unlike X-Empty, which is present with an empty value.
  EXPECT_EQ(find_header(*got, "location"), std::nullopt);
}

TEST(Answer, StatusLines) {
  struct Case {
    std::string line;
    int status;  // -1: "HTTP 응답이 아니다"
  };
  // Only the prefix "HTTP/" is required, so "HTTP/" without a version passes and "HTTP 200"
  // without the slash does not. A plus before the number is accepted, and the reason phrase may be
  // missing, but the number may not. 65536 is one more than the status field can hold.
  const Case cases[] = {
      {"HTTP/1.1 200", 200},    {"HTTP/1.0 404 Not Found", 404},
      {"HTTP/2 +201 X", 201},   {"HTTP/ 299 weird", 299},
      {"HTTQ/1.1 200 OK", -1},  {"HTTP 200 OK", -1},
      {"HTTP/1.1", -1},         {"HTTP/1.1 abc", -1},
      {"HTTP/1.1 65536 X", -1}, {"<html>", -1},
  };
  for (const Case& c : cases) {
    // The zero length lets the accepted lines finish without reading a body.
    const auto got = exchange(c.line + "\r\nContent-Length: 0\r\n\r\n");
    if (c.status < 0) {
      EXPECT_EQ(error_of(got), "HTTP 응답이 아니다") << c.line;
    } else {
      ASSERT_TRUE(got.has_value()) << c.line << ": " << got.error().message();
      EXPECT_EQ(got->status, c.status);
    }
  }
}

// Bytes outside UTF-8 in a reason phrase, a header or a chunk extension are
// legal in HTTP: they fail nothing, and a header holding them reads as Latin-1.
TEST(Answer, BytesThatAreNotUtf8InTheHead) {
  const auto got = exchange(
      "HTTP/1.1 200 D\xe9j\xe0 vu\r\n"
      "Content-Disposition: attachment; filename=\"r\xe9sum\xe9.txt\"\r\n"
      "X-\xff: \xc3\xa9t\xc3\xa9\r\n"
      "Transfer-Encoding: chunked\r\n\r\n"
      "5;name=\"\xe9\"\r\nhello\r\n0\r\n\r\n");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->status, 200);
  // Name and value are judged separately: the name holding the byte FF is read as Latin-1, while
  // the value beside it is valid UTF-8 and is not converted a second time.
  EXPECT_EQ(got->headers,
            (HeaderList{{"Content-Disposition", "attachment; filename=\"r\u00e9sum\u00e9.txt\""},
                        {"X-\u00ff", "\u00e9t\u00e9"},  // UTF-8 stays as it came
                        {"Transfer-Encoding", "chunked"}}));
  // The odd byte in the chunk extension does no harm because the text after the semicolon is cut
  // off before the size is parsed.
  EXPECT_EQ(got->body, "hello");
}

}  // namespace
}  // namespace web::http
