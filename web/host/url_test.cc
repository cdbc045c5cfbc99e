/*
 * Checks address parsing and link resolution with tables of inputs and exact results. The strict
 * check is tested for its value and for which of three messages it gives; the lenient parsers are
 * tested for a value or nothing. Hosts that must be refused have a list of their own, with a few
 * similar ones that must pass. The last test resolves many references against one base and then
 * varies the base.
 */
#include "web/host/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace browser::host {
namespace {

// The messages are written out again here, so a change of wording in url.cc fails these tests
// until both agree.
constexpr const char* kBadShape = "주소 모양이 올바르지 않다";
constexpr const char* kScheme = "URL must use http:// or https://";
constexpr const char* kCredentials = "URL must not include credentials";

TEST(CheckWebUrl, GivesHostAndPortOrTheRefusal) {
  struct Case {
    std::string url;
    std::string host;  // empty: refused with `error`
    uint16_t port;
    std::string error;
  };
  const Case cases[] = {
      {"HTTP://A.Test./x", "a.test", 80, ""},
      {"https://[::1]:8443/", "::1", 8443, ""},
      {"  https://a.test  ", "a.test", 443, ""},
      {"http://a.test:+8080/p", "a.test", 8080, ""},
      {"http://a.test/x?to=me@b.test", "a.test", 80, ""},
      {"http://::1/", "::1", 80, ""},
      {"https://a.test#x@y", "a.test", 443, ""},
      {"http://a.test:/", "", 0, kBadShape},
      {"http://[::1]:/", "", 0, kBadShape},
      {"http://a.test:65536/", "", 0, kBadShape},
      {"http://[a.test]/", "", 0, kBadShape},
      {"http:///x", "", 0, kBadShape},
      {"http://user@a.test/", "", 0, kCredentials},
      {"https://u:p@a.test:8443/", "", 0, kCredentials},
      {"ftp://a.test/", "", 0, kScheme},
      {"a.test/x", "", 0, kScheme},
  };
  for (const Case& c : cases) {
    const auto got = check_web_url(c.url);
    if (c.host.empty()) {
      // ASSERT stops the test here, because reading error() of a result that holds a value, or the
      // value of a failed one, would be undefined.
      ASSERT_FALSE(got.has_value()) << c.url;
      EXPECT_EQ(got.error().message(), c.error) << c.url;
    } else {
      ASSERT_TRUE(got.has_value()) << c.url << ": " << got.error().message();
      EXPECT_EQ(*got, (HostPort{c.host, c.port})) << c.url;
    }
  }
}

// A host is a DNS name or an IP literal: nothing else can reach a request
// line, a Host header or a CONNECT line, and no short or numeric IPv4 form
// can pass the name rules to be read as an address later.
TEST(CheckWebUrl, RefusesHostsThatAreNeitherNamesNorAddresses) {
  const char* refused[] = {
      "http://a.test\r\nX-Injected: 1/",
      "http://a.test\r\n/",
      "http://a .test/",
      "http://a.test%0d%0a/",
      "http://a..test/",
      "http://a.test\x7f/",
      "http://127.1/",
      "http://2130706433/",
      "http://0x7f.0.0.1/",
      "http://10.0.0.0x1/",
      "http://[127.0.0.1]/",
      "http://[fe80::1%25eth0]/",
  };
  for (const char* url : refused) {
    const auto got = check_web_url(url);
    ASSERT_FALSE(got.has_value()) << url << " gave " << got->host;
    EXPECT_EQ(got.error().message(), kBadShape) << url;
  }
  for (const char* ok : {"http://a-b_c.test/", "http://x1.test/", "http://1.2.3.4/",
                         "http://[::ffff:10.0.0.1]/", "http://localhost/"})
    EXPECT_TRUE(check_web_url(ok).has_value()) << ok;
}

TEST(ParseAuthority, ReadsEachForm) {
  struct Case {
    std::string text;
    uint16_t default_port;
    std::optional<HostPort> want;
  };
  // In ":8080" the port is good but the host is empty. 70000 passes the limit only at its fifth
  // digit, and "+" has no digits left once the sign is gone.
  const Case cases[] = {
      {"proxy.local:8080", 3128, HostPort{"proxy.local", 8080}},
      {"10.1.2.3", 3128, HostPort{"10.1.2.3", 3128}},
      {"[2001:db8::1]", 443, HostPort{"2001:db8::1", 443}},
      {"[::1]:9", 80, HostPort{"::1", 9}},
      {"[::1]junk", 80, HostPort{"::1", 80}},
      {"2001:db8::1", 80, HostPort{"2001:db8::1", 80}},
      {" Proxy.Test.. ", 80, HostPort{"proxy.test", 80}},
      {"proxy.test:", 80, std::nullopt},
      {"[::1]:", 80, std::nullopt},
      {"[::1", 80, std::nullopt},
      {"proxy.test:+", 80, std::nullopt},
      {"proxy.test:-1", 80, std::nullopt},
      {"proxy.test:70000", 80, std::nullopt},
      {":8080", 80, std::nullopt},
      {"...", 80, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_authority(c.text, c.default_port), c.want) << c.text;
}

TEST(ParseWebUrl, DefaultPortsAndCredentialsDropped) {
  EXPECT_EQ(parse_web_url("https://proxy.test"), (HostPort{"proxy.test", 443}));
  EXPECT_EQ(parse_web_url("HTTP://proxy.test/x"), (HostPort{"proxy.test", 80}));
  // The password holds an '@' itself, so this row fails if the parser cuts at the first one.
  EXPECT_EQ(parse_web_url("http://u:p@w@proxy.test:8080"), (HostPort{"proxy.test", 8080}));
  EXPECT_EQ(parse_web_url("socks5://proxy.test:1080"), std::nullopt);
  EXPECT_EQ(parse_web_url("proxy.test:8080"), std::nullopt);
}

TEST(UrlAuthority, StopsAtPathQueryOrFragment) {
  EXPECT_EQ(url_authority("http://a.test:1/x"), "a.test:1");
  EXPECT_EQ(url_authority("http://a.test?x"), "a.test");
  EXPECT_EQ(url_authority("http://a.test#x"), "a.test");
  EXPECT_EQ(url_authority("a.test/x"), std::nullopt);
}

TEST(JoinUrl, ResolvesReferencesAgainstTheBase) {
  // The base has a path, a query and a fragment, so each row shows which of them survive.
  const std::string base = "https://a.test/x/y?q#f";
  struct Case {
    std::string ref;
    std::optional<std::string> want;
  };
  // "z" replaces the part after the last slash of "/x/y". "../../z" climbs past the root and stops
  // there. "mailto:x" has no "://" and is therefore joined like a file name.
  const Case cases[] = {
      {"z", "https://a.test/x/z"},
      {"../../z", "https://a.test/z"},
      {"./z/.", "https://a.test/x/z/"},
      {"z/..", "https://a.test/x/"},
      {"?r", "https://a.test/x/y?r"},
      {"#g", "https://a.test/x/y?q#g"},
      {"//b.test/p", "https://b.test/p"},
      {"/p/../q?s#t", "https://a.test/q?s#t"},
      {"mailto:x", "https://a.test/x/mailto:x"},
      {"HTTP://c.test", "HTTP://c.test"},
      {"  z  ", "https://a.test/x/z"},
      {"a b)", "https://a.test/x/a b)"},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(join_url(base, c.ref), c.want) << c.ref;
  // These bases have no path, so the result has to gain a "/" before the query, name or fragment.
  EXPECT_EQ(join_url("https://a.test", "?q"), "https://a.test/?q");
  EXPECT_EQ(join_url("https://a.test", "p"), "https://a.test/p");
  EXPECT_EQ(join_url("https://a.test?q", "#f"), "https://a.test/?q#f");
  EXPECT_EQ(join_url("http://a.test:8080/d/", "e"), "http://a.test:8080/d/e");
  // An absolute reference is returned before the base is read, so a base without a scheme matters
  // only for the relative ones below.
  EXPECT_EQ(join_url("a.test/x", "https://b.test/"), "https://b.test/");
  EXPECT_EQ(join_url("a.test/x", "z"), std::nullopt);
  EXPECT_EQ(join_url("a.test/x", "/z"), std::nullopt);
}

}  // namespace
}  // namespace browser::host
