/*
 * Runs fetch against small scripted servers and compares its output or error text. A test gives a
 * RawServer a handler that turns requests into raw answer bytes, and a ToLoopback connector built
 * on that server's port, so the rules judge made-up names such as page.test while the server under
 * test answers. The server keeps the requests it saw and the connector the hosts it was asked for,
 * which lets tests prove what was not sent as well as what was.
 */
#include "web/fetch/fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/raw_server.h"
#include "web/http/test_support.h"

namespace web {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;

// Rules without a hosts list. They let page.test through, yet still refuse an intranet address as
// a redirect target, as a test below shows.
const browser::host::WebRules kAnyHost{};

// head_lines is pasted in as it is, so each line in it must end in "\r\n"; an empty string adds
// none. Content-Length is counted from body, so callers must not add their own.
std::string answer(int status, const std::string& head_lines, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + head_lines +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// An empty content_type leaves the header out altogether, which is how the tests get an answer
// without a type.
std::string page(const std::string& content_type, const std::string& body) {
  return answer(200, content_type.empty() ? "" : "Content-Type: " + content_type + "\r\n", body);
}

// Gives the same bytes whatever the path. The handler keeps its own copy of them, so it does not
// depend on the argument's lifetime.
RawServer serving(std::string bytes) {
  return RawServer([bytes](const RawRequest&) { return RawAnswer{bytes}; });
}

// Turns either outcome into one string, so an unexpected success shows up in a failed comparison
// with its final address. The redirect test also uses the success form as an expected value.
std::string error_of(const Result<Fetched>& r) {
  return r ? "(fetched " + r->url + ")" : r.error().message();
}

TEST(ParseFormat, NamesInAnyCase) {
  // U+3000 is the ideographic space: it is trimmed like ASCII white space, which leaves an empty
  // word and so Markdown. Inner white space stays, so "mark down" is no format.
  const std::pair<std::string, std::optional<Format>> cases[] = {
      {" MD ", Format::Markdown},   {"markdown", Format::Markdown}, {"", Format::Markdown},
      {"\u3000", Format::Markdown}, {"TXT", Format::Text},          {"Text", Format::Text},
      {"html", Format::Html},       {"htm", std::nullopt},          {"pdf", std::nullopt},
      {"mark down", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_format(text), want) << text;
}

TEST(Fetch, OneGetWithTheFormatsAcceptValue) {
  const std::pair<Format, std::string> accepts[] = {
      {Format::Markdown,
       "text/markdown;q=1.0, text/x-markdown;q=0.9, text/plain;q=0.8, text/html;q=0.7, */*;q=0.1"},
      {Format::Text, "text/plain;q=1.0, text/markdown;q=0.9, text/html;q=0.8, */*;q=0.1"},
      {Format::Html,
       "text/html;q=1.0, application/xhtml+xml;q=0.9, text/plain;q=0.8, text/markdown;q=0.7, "
       "*/*;q=0.1"},
  };
  for (const auto& [format, accept] : accepts) {
    // A new server for each format, so the request at index 0 below belongs to the format being
    // tried.
    RawServer server = serving(page("text/plain", "hi"));
    http::ToLoopback connector(server.port());
    // White space around the address and its fragment never leave here.
    const auto got = fetch(connector, kAnyHost, " \thttp://Page.test/a?b=1#part \n", format, 5);
    ASSERT_TRUE(got) << got.error().message();
    // The address comes back with the host's capital as written, while the connector below is
    // asked for the lower-cased name.
    EXPECT_EQ(got->url, "http://Page.test/a?b=1");
    EXPECT_EQ(got->format, format);
    // An entry reads scheme, host, port. Exactly one entry means one connection for the fetch.
    EXPECT_EQ(connector.asked, std::vector<std::string>{"http page.test 80"});
    const RawRequest seen = server.requests().at(0);
    EXPECT_EQ(seen.request_line(), "GET /a?b=1 HTTP/1.1");
    // The full list in order, so a header added, dropped or moved fails the test. fetch sets only
    // User-Agent, Accept and Accept-Language; the rest come from the HTTP layer under it.
    const std::vector<std::string> names = {
        "Host", "User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Connection"};
    EXPECT_EQ(seen.header_names(), names);
    EXPECT_EQ(seen.header("User-Agent"),
              "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; Orvo-Agent/1.0");
    EXPECT_EQ(seen.header("Accept"), accept);
    EXPECT_EQ(seen.header("Accept-Language"), "ko-KR,ko;q=0.9,en-US;q=0.8,en;q=0.7");
  }
}

// "/hop/N" redirects to "/hop/N-1" (in turns of the status list) until
// "/hop/0", which is a page.
RawServer redirect_chain() {
  return RawServer([](const RawRequest& r) {
    // For "GET /hop/7 HTTP/1.1" this drops the 4 characters of "GET " and everything from the last
    // space on, leaving "/hop/7"; the next line skips the 5 of "/hop/" and reads 7.
    const std::string path = r.request_line().substr(4, r.request_line().rfind(' ') - 4);
    const int n = std::stoi(path.substr(5));
    if (n == 0) return RawAnswer{page("text/plain", "end")};
    // The number picks the status: /hop/10 gives 301 (10 % 5 = 0), /hop/9 gives 308, /hop/8 gives
    // 307. A chain of ten thus uses each of the five statuses twice.
    static constexpr int kStatuses[] = {301, 302, 303, 307, 308};
    return RawAnswer{
        answer(kStatuses[n % 5], "Location: /hop/" + std::to_string(n - 1) + "\r\n", "")};
  });
}

TEST(Fetch, FollowsTenRedirectsButNotEleven) {
  RawServer server = redirect_chain();
  http::ToLoopback connector(server.port());
  const auto ten = fetch(connector, kAnyHost, "http://page.test/hop/10", Format::Text, 10);
  ASSERT_TRUE(ten) << ten.error().message();
  // hops holds the targets and not the starting address, so ten redirects from /hop/10 begin with
  // /hop/9 and end with /hop/0.
  ASSERT_EQ(ten->hops.size(), 10u);
  EXPECT_EQ(ten->hops.front(), "http://page.test/hop/9");
  EXPECT_EQ(ten->hops.back(), "http://page.test/hop/0");
  EXPECT_EQ(ten->url, "http://page.test/hop/0");
  EXPECT_EQ(ten->output, "end");
  // The method stays GET after each of the five statuses.
  for (const RawRequest& r : server.requests()) EXPECT_TRUE(r.request_line().starts_with("GET "));
  // Ten redirects lead from /hop/11 to /hop/1, whose own answer is the eleventh redirect and is
  // refused.
  EXPECT_EQ(error_of(fetch(connector, kAnyHost, "http://page.test/hop/11", Format::Text, 10)),
            "Too many redirects (more than 10)");
}

TEST(Fetch, FinalStatuses) {
  // The first three carry a Location that must be ignored, and the 302 has none to follow. The 404
  // and 500 show that the body of an error page is not given back.
  const std::pair<std::string, std::string> cases[] = {
      {answer(304, "Location: /other\r\n", ""), "HTTP 304"},
      {answer(305, "Location: /other\r\n", ""), "HTTP 305"},
      {answer(306, "Location: /other\r\n", ""), "HTTP 306"},
      {answer(302, "", ""), "HTTP 302"},
      {answer(404, "Content-Type: text/html\r\n", "<p>gone</p>"), "HTTP 404"},
      {answer(500, "", "oops"), "HTTP 500"},
  };
  for (const auto& [bytes, error] : cases) {
    RawServer server = serving(bytes);
    http::ToLoopback connector(server.port());
    EXPECT_EQ(error_of(fetch(connector, kAnyHost, "http://page.test/", Format::Html, 5)), error);
    // One request in each case proves that /other was not asked for.
    EXPECT_EQ(server.requests().size(), 1u) << error;
  }
}

TEST(Fetch, EveryAddressAnswersToTheRules) {
  const browser::host::WebRules docs_only{{"page.test"}, {}, false};
  // With a hosts list, even the intranet address gets the list's message; without one, further
  // down, the same address gets a different text. "next" is relative and resolves against /start
  // to /next, on the allowed host.
  const std::pair<std::string, std::string> cases[] = {
      {"http://other.test/", "other.test:80 는 허용한 주소가 아니다"},
      {"next", "(fetched http://page.test/next)"},
      {"http://10.0.0.5/admin", "10.0.0.5:80 는 허용한 주소가 아니다"},
  };
  for (const auto& [location, error] : cases) {
    RawServer server = RawServer([location](const RawRequest& r) {
      // The space after /start makes the match exact, so a followed redirect gets the page instead
      // of another redirect.
      if (r.request_line().starts_with("GET /start "))
        return RawAnswer{answer(302, "Location: " + location + "\r\n", "")};
      return RawAnswer{page("text/plain", "x")};
    });
    http::ToLoopback connector(server.port());
    const auto got = fetch(connector, docs_only, "http://page.test/start", Format::Text, 5);
    EXPECT_EQ(error_of(got), error);
  }
  // Without a hosts list, an address of the intranet is refused as a redirect target.
  RawServer server = serving(answer(301, "Location: http://10.0.0.5/admin\r\n", ""));
  // Shared by the four fetches that follow, so that the count at the end can tell which of them
  // reached for the network.
  http::ToLoopback connector(server.port());
  EXPECT_EQ(error_of(fetch(connector, kAnyHost, "http://page.test/", Format::Text, 5)),
            "10.0.0.5 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 "
            "주소만 연다");
  // A first address outside the list never reaches the network.
  EXPECT_EQ(error_of(fetch(connector, docs_only, "http://elsewhere.test/", Format::Text, 5)),
            "elsewhere.test:80 는 허용한 주소가 아니다");
  // page.test is on the list, so this refusal and the next come from the form of the address: its
  // scheme here, its user and password there.
  EXPECT_EQ(error_of(fetch(connector, docs_only, "ftp://page.test/", Format::Text, 5)),
            "URL must use http:// or https://");
  EXPECT_EQ(error_of(fetch(connector, docs_only, "http://u:p@page.test/", Format::Text, 5)),
            "URL must not include credentials");
  // The one entry is the first request to page.test under kAnyHost. Neither its redirect target
  // nor the three refused addresses added another.
  EXPECT_EQ(connector.asked.size(), 1u);
}

TEST(Fetch, ContentTypes) {
  struct Case {
    std::string content_type;
    std::string body;
    Format format;
    std::string output;  // or the error
  };
  // Holds a script and an entity: in the converted results below the script is gone and "&amp;"
  // has become "&", while Format::Html returns the page untouched.
  const std::string html =
      "<html><body><h1>T</h1><script>x()</script><p>a &amp; b</p></body></html>";
  // Refusals name the bare lower-cased type without its parameters. Bodies with markup but no HTML
  // type, such as the JSON holding "<p>", come back unchanged whatever format is asked.
  const Case cases[] = {
      {"application/pdf", "%PDF", Format::Markdown,
       "Unsupported fetched file content type: application/pdf"},
      {"Application/Octet-Stream; x=1", "..", Format::Html,
       "Unsupported fetched file content type: application/octet-stream"},
      {"image/png; charset=utf-8", "png", Format::Markdown,
       "Unsupported fetched image content type: image/png"},
      {"image/svg+xml", "<svg/>", Format::Markdown, "<svg/>"},
      {"", "<b>no type</b>", Format::Markdown, "<b>no type</b>"},
      {"; charset=utf-8", "<b>x</b>", Format::Text, "<b>x</b>"},
      {"application/json", R"({"a":"<p>"})", Format::Markdown, R"({"a":"<p>"})"},
      {"application/ld+json", "{}", Format::Text, "{}"},
      {"application/javascript", "x()", Format::Markdown, "x()"},
      {"TEXT/HTML", html, Format::Markdown, html},  // text, but not HTML
      {"text/html; charset=utf-8", html, Format::Markdown, "# T\n\na & b"},
      {"application/xhtml+xml", html, Format::Text, "T\n\na & b"},
      {"text/html", html, Format::Html, html},
  };
  for (const Case& c : cases) {
    RawServer server = serving(page(c.content_type, c.body));
    http::ToLoopback connector(server.port());
    const auto got = fetch(connector, kAnyHost, "http://page.test/", c.format, 5);
    // A case does not say whether it expects a failure: output is compared with the error text or
    // with the page, so the wrong outcome shows as a mismatch.
    if (!got) {
      EXPECT_EQ(got.error().message(), c.output) << c.content_type;
      continue;
    }
    EXPECT_EQ(got->output, c.output) << c.content_type;
    // Reported as the server sent it, with its case and parameters; a missing header gives an
    // empty string.
    EXPECT_EQ(got->content_type, c.content_type) << c.content_type;
    EXPECT_EQ(got->status, 200);
  }
}

TEST(Fetch, Charsets) {
  // Read as UTF-8, C7 is followed by D1, which cannot continue it, and DB has nothing after it, so
  // each becomes U+FFFD. That is the wrong reading the cases with bad expect.
  const std::string euc = "\xC7\xD1\xB1\xDB";  // 한글 in EUC-KR
  const std::string meta = "<meta charset=\"euc-kr\">";
  // The same bytes read as UTF-8: D1 B1 happens to be a character.
  const std::string bad = "\xEF\xBF\xBD\xD1\xB1\xEF\xBF\xBD";
  struct Case {
    std::string content_type;
    std::string body;
    std::string output;
  };
  // Of two charset parameters the first wins. The 2048 spaces push the declaration just past the
  // part that is sniffed, so that page stays UTF-8. The last body is ten bytes, a UTF-16LE mark
  // and four two-byte characters, and its mark beats the declared utf-8; the length is given
  // because of the zero bytes.
  const Case cases[] = {
      {"text/html; charset=EUC-KR", "<p>" + euc + "</p>", "<p>한글</p>"},
      {"text/plain;charset=\"ks_c_5601-1987\"", euc, "한글"},
      {"text/plain; format=flowed; charset='euc-kr'; charset=utf-8", euc, "한글"},
      {"text/plain; charset=no-such-thing", euc, bad},
      // Only the lower-case parameter counts: this plain text stays UTF-8...
      {"text/plain; Charset=euc-kr", euc, bad},
      // ...and this page is sniffed instead.
      {"text/html; Charset=utf-8", meta + euc, meta + "한글"},
      {"text/html", meta + euc, meta + "한글"},
      {"text/html", std::string(2048, ' ') + meta + euc, std::string(2048, ' ') + meta + bad},
      {"text/plain", meta + euc, meta + bad},  // only HTML is sniffed
      {"text/html; charset=utf-8", std::string("\xFF\xFE<\0p\0>\0\x5C\xD5", 10), "<p>한"},
  };
  for (const Case& c : cases) {
    RawServer server = serving(page(c.content_type, c.body));
    http::ToLoopback connector(server.port());
    // Format::Html skips the conversion, so the output shows the decoding alone, with the markup
    // still in it.
    const auto got = fetch(connector, kAnyHost, "http://page.test/", Format::Html, 5);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->output, c.output) << c.content_type << " / " << c.body.size();
    // The size is the body as it came, before decoding.
    EXPECT_EQ(got->bytes, c.body.size()) << c.content_type;
  }
}

// A server that writes some header in Latin-1 still gives its page; the
// headers the fetch reads (Location, Content-Type) read as Latin-1 too.
TEST(Fetch, HeadersThatAreNotUtf8FailNothing) {
  RawServer server([](const RawRequest& r) {
    // Only /old redirects; the request for the new path gets the page, whose headers hold the byte
    // E9 twice more over.
    if (r.request_line() == "GET /old HTTP/1.1")
      return RawAnswer{answer(302, "Location: /caf\xe9\r\n", "")};
    return RawAnswer{answer(200,
                            "Content-Disposition: attachment; filename=\"r\xe9sum\xe9.txt\"\r\n"
                            "Content-Type: text/plain; name=\"\xe9\"\r\n",
                            "hi")};
  });
  http::ToLoopback connector(server.port());
  const auto got = fetch(connector, kAnyHost, "http://page.test/old", Format::Text, 5);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->output, "hi");
  // The single byte E9 was read as é and is kept as UTF-8 from here on, in the content type as in
  // the hops.
  EXPECT_EQ(got->content_type, "text/plain; name=\"\u00e9\"");
  EXPECT_EQ(got->hops, std::vector<std::string>{"http://page.test/caf\u00e9"});
  // The path goes out as percent-encoded UTF-8, C3 A9, and not as the byte E9 the server had
  // written.
  EXPECT_EQ(server.requests().at(1).request_line(), "GET /caf%C3%A9 HTTP/1.1");
}

TEST(Fetch, LimitsOfSizeAndTime) {
  // One byte over the limit here and exactly the limit below, which shows that a body of 5242880
  // bytes still fits. The 30 seconds leave the size as the only limit in play.
  RawServer big = serving(page("text/plain", std::string(5242881, 'x')));
  http::ToLoopback to_big(big.port());
  EXPECT_EQ(error_of(fetch(to_big, kAnyHost, "http://page.test/", Format::Text, 30)),
            "Response too large (exceeds 5242880 byte limit)");
  RawServer just = serving(page("text/plain", std::string(5242880, 'x')));
  http::ToLoopback to_just(just.port());
  const auto fits = fetch(to_just, kAnyHost, "http://page.test/", Format::Text, 30);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->bytes, 5242880u);

  // Takes the request but sends no answer, so only the deadline can end the fetch. The timeout of
  // 1 second keeps the test short and appears as the number in the error text.
  RawServer silent([](const RawRequest&) { return RawAnswer{"", RawAnswer::Act::Hang}; });
  http::ToLoopback to_silent(silent.port());
  EXPECT_EQ(error_of(fetch(to_silent, kAnyHost, "http://page.test/", Format::Text, 1)),
            "1초 안에 답이 없었다");
}

}  // namespace
}  // namespace web
