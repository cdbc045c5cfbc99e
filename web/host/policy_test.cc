/*
 * Checks the address classes and the host rules built on them, from single addresses up to
 * redirects. Tables of literals pin down each class first; then check_host_allowed is tried with
 * different lists, resolve_allowed with scripted DNS answers, and check_redirect with Location
 * values. Refusals are compared by their full text, which shows which check refused: the list, the
 * address class, the look-up or the URL itself.
 */
#include "web/host/policy.h"

#include <gtest/gtest.h>

#include <string>

#include "web/host/address_class.h"
#include "web/net/test_resolver.h"

namespace browser::host {
namespace {

using web::net::IpAddress;
using web::net::ScriptedResolver;

// Repeats the wording of the refusal in policy.cc, so the two have to be changed together.
std::string inside(const std::string& host) {
  return host +
         " 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";
}

TEST(AddressClasses, LocalIntranetPublicOrNone) {
  struct Case {
    const char* ip;
    bool local;
    bool intranet;
    bool is_public;
  };
  const Case cases[] = {
      {"0.1.2.3", true, false, false},
      {"127.0.0.1", true, true, false},
      {"127.255.0.9", true, true, false},
      {"169.254.1.1", true, true, false},
      {"224.0.0.1", true, false, false},
      {"239.255.255.255", true, false, false},
      {"255.255.255.255", true, true, false},
      {"10.1.2.3", false, true, false},
      {"100.64.0.1", false, true, false},
      {"100.127.255.255", false, true, false},
      {"100.128.0.1", false, false, true},
      {"172.16.0.1", false, true, false},
      {"172.31.255.255", false, true, false},
      {"172.32.0.1", false, false, true},
      {"192.0.0.8", false, true, false},
      {"192.0.1.1", false, false, true},
      {"192.168.1.1", false, true, false},
      {"198.18.0.1", false, true, false},
      {"198.19.255.255", false, true, false},
      {"198.20.0.1", false, false, true},
      {"240.0.0.1", false, true, false},
      {"8.8.8.8", false, false, true},
      // IPv4 documentation ranges: in no class.
      {"192.0.2.1", false, false, false},
      {"198.51.100.7", false, false, false},
      {"203.0.113.9", false, false, false},
      {"::", true, false, false},
      {"::1", true, true, false},
      {"fe80::1", true, true, false},
      {"febf::1", true, true, false},
      {"fec0::1", false, true, false},  // site-local
      {"feff::1", false, true, false},
      {"ff02::1", true, false, false},
      {"ff0e::1", true, false, false},
      {"fc00::1", false, true, false},
      {"fdff::1", false, true, false},
      {"64:ff9b::808:808", false, true, false},  // NAT64
      {"64:ff9b::7f00:1", false, true, false},
      {"64:ff9b:1::a00:1", false, true, false},
      {"2606:4700:4700::1111", false, false, true},
      {"2a00:1450::200e", false, false, true},
      // IPv4-mapped, IPv4-translated and IPv4-compatible forms.
      {"::ffff:10.0.0.1", false, true, false},
      {"::ffff:127.0.0.1", true, true, false},
      {"::ffff:8.8.8.8", false, false, true},
      {"::ffff:0:127.0.0.1", false, false, false},
      {"::127.0.0.1", true, true, false},
      {"::10.0.0.1", false, true, false},
      {"::0.0.0.2", true, false, false},
      {"::8.8.8.8", false, false, false},
      // 6to4: the IPv4 address inside decides.
      {"2002:7f00:1::", true, true, false},
      {"2002:c0a8:101::1", false, true, false},
      {"2002:808:808::1", false, false, true},
      // Teredo, benchmarking, documentation, discard and reserved blocks: no class.
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", false, false, false},
      {"2001:2::1", false, false, false},
      {"2001:db8::1", false, false, false},
      {"3fff::1", false, false, false},
      {"3fff:1000::1", false, false, true},
      {"100::1", false, false, false},
      {"4000::1", false, false, false},
      {"fe00::1", false, false, false},
  };
  for (const Case& c : cases) {
    const auto ip = IpAddress::parse(c.ip);
    ASSERT_TRUE(ip) << c.ip;
    // Each class is compared on its own, since a row may be local and intranet at once, or in no
    // class.
    EXPECT_EQ(is_local_address(*ip), c.local) << c.ip;
    EXPECT_EQ(is_intranet_address(*ip), c.intranet) << c.ip;
    EXPECT_EQ(is_public_address(*ip), c.is_public) << c.ip;
  }
}

TEST(AddressClasses, NeverADestination) {
  for (const char* ip : {"0.0.0.0", "255.255.255.255", "224.0.0.1", "::", "ff02::1",
                         "::ffff:0.0.0.0", "::ffff:224.0.0.1", "::224.0.0.1", "2002:e000:1::"})
    EXPECT_TRUE(is_never_destination(*IpAddress::parse(ip))) << ip;
  // Loopback, private and link-local addresses must stay out of this class, or a listed host could
  // no longer lead to them.
  for (const char* ip : {"127.0.0.1", "10.0.0.1", "8.8.8.8", "::1", "fe80::1", "::127.0.0.1"})
    EXPECT_FALSE(is_never_destination(*IpAddress::parse(ip))) << ip;
}

TEST(CheckHostAllowed, RefusesThisComputerAndTheIntranetUnlessListed) {
  struct Case {
    // The first braces of a rule set hold the allowed hosts; an empty set leaves the decision to
    // the form of the host.
    WebRules rules;
    std::string host;
    std::string error;  // empty: allowed
  };
  const WebRules none;
  const Case cases[] = {
      {none, "a.test", ""},
      {none, "8.8.8.8", ""},
      {none, "2606:4700:4700::1111", ""},
      {none, "2002:808:808::1", ""},  // 6to4 of a public address
      {none, "intranet", inside("intranet")},
      {none, "localhost", inside("localhost")},
      {none, "printer.local", inside("printer.local")},
      {none, "x.localhost", inside("x.localhost")},
      {none, "db.internal", inside("db.internal")},
      {none, "10.0.0.5", inside("10.0.0.5")},
      {none, "[::1]", inside("[::1]")},
      {none, "::ffff:192.168.0.1", inside("::ffff:192.168.0.1")},
      {none, "100.64.1.1", inside("100.64.1.1")},
      // IPv6 forms that carry or stand for addresses the lists must name.
      {none, "[::127.0.0.1]", inside("[::127.0.0.1]")},
      {none, "::8.8.8.8", inside("::8.8.8.8")},
      {none, "2002:7f00:1::", inside("2002:7f00:1::")},
      {none, "2001:0:4136:e378:8000:63bf:3fff:fdd2",
       inside("2001:0:4136:e378:8000:63bf:3fff:fdd2")},
      {none, "2001:db8::1", inside("2001:db8::1")},
      {none, "100::1", inside("100::1")},
      {none, "192.0.2.1", inside("192.0.2.1")},
      {{{"::127.0.0.1"}, {}, false}, "::127.0.0.1", ""},
      {{{"printer.local"}, {}, false}, "printer.local", ""},
      {{{"10.0.0.5"}, {}, false}, "10.0.0.5", ""},
      {{{"*"}, {}, false}, "10.0.0.5", inside("10.0.0.5")},
      {{{"a.test"}, {}, false}, "b.test", "b.test:443 는 허용한 주소가 아니다"},
  };
  for (const Case& c : cases) {
    const auto got = check_host_allowed(c.rules, c.host, 443);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not read
      // from a success.
      EXPECT_TRUE(got.has_value()) << c.host << ": " << got.error().message();
    } else {
      // Leaves the test before error() is read from a result that holds a value.
      ASSERT_FALSE(got.has_value()) << c.host;
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(ResolveAllowed, EveryAddressDecides) {
  ScriptedResolver dns;
  dns.add("a.test", {"192.168.1.10"});
  // The first answer is public and the second is not, so this fails only if the loop goes on past
  // the first address.
  dns.add("mixed.test", {"8.8.8.8", "10.0.0.1"});
  dns.add("public.test", {"1.1.1.1", "2606:4700::1111", "8.8.8.8"});
  dns.add("compat.test", {"8.8.8.8", "::127.0.0.1"});
  dns.add("doc.test", {"2001:db8::1"});
  dns.add("corp.test", {"10.1.2.3"});
  // Loopback behind a listed name, which has to pass; the four names after it resolve to addresses
  // that even a listed host may not use.
  dns.add("a.corp.test", {"127.0.0.1"});
  dns.add("zero.corp.test", {"0.0.0.0"});
  dns.add("group.corp.test", {"224.0.0.1"});
  dns.add("v6group.corp.test", {"ff02::1"});
  dns.add("v6zero.corp.test", {"::"});
  const WebRules none;
  const WebRules corp{{"*.corp.test"}, {}, false};

  EXPECT_EQ(resolve_allowed(none, "a.test", 443, dns).error().message(), inside("a.test"));
  EXPECT_EQ(resolve_allowed(none, "mixed.test", 443, dns).error().message(), inside("mixed.test"));
  EXPECT_EQ(resolve_allowed(none, "compat.test", 443, dns).error().message(),
            inside("compat.test"));
  EXPECT_EQ(resolve_allowed(none, "doc.test", 443, dns).error().message(), inside("doc.test"));
  EXPECT_EQ(resolve_allowed(none, "nowhere.test", 443, dns).error().message(),
            "nowhere.test 를 찾지 못했다(DNS)");
  // The text with the port shows that the list refused a.test, not its intranet address.
  EXPECT_EQ(resolve_allowed(corp, "a.test", 443, dns).error().message(),
            "a.test:443 는 허용한 주소가 아니다");
  // All four match the pattern, so the refusal comes from is_never_destination.
  for (const char* refused :
       {"zero.corp.test", "group.corp.test", "v6group.corp.test", "v6zero.corp.test"})
    EXPECT_EQ(resolve_allowed(corp, refused, 443, dns).error().message(), inside(refused));

  const auto listed = resolve_allowed(corp, "a.corp.test", 8443, dns);
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  // The port asked for comes back in the socket address.
  EXPECT_EQ(listed->front().port, 8443);
  ASSERT_TRUE(resolve_allowed(corp, "corp.test", 443, dns).has_value());

  // The answers mix IPv4 and IPv6 to show that the resolver's order is kept and not sorted by
  // family.
  const auto order = resolve_allowed(none, "public.test", 80, dns);
  ASSERT_TRUE(order.has_value());
  // Guards the indexing below.
  ASSERT_EQ(order->size(), 3u);
  EXPECT_EQ((*order)[0].ip.to_string(), "1.1.1.1");
  EXPECT_EQ((*order)[1].ip.to_string(), "2606:4700::1111");
  EXPECT_EQ((*order)[2].ip.to_string(), "8.8.8.8");
}

TEST(ResolveAllowed, NoLookupForARefusedHost) {
  ScriptedResolver dns;
  EXPECT_FALSE(resolve_allowed({{"a.test"}, {}, false}, "b.test", 443, dns).has_value());
  // A failed look-up would give no value either, so the record of names asked is what proves that
  // the list decided first.
  EXPECT_TRUE(dns.asked().empty());
}

TEST(CheckRedirect, JoinsCutsAndChecksTheNextAddress) {
  const WebRules none;
  struct Case {
    std::string location;
    std::string want;  // the next URL, or the error
    bool ok;
  };
  // The refusals come from three steps: the empty Location from join_url, the ftp scheme and the
  // credentials from check_web_url, and the intranet hosts from check_host_allowed. In the second
  // row the relative path replaces "page" and keeps "/dir/".
  const Case cases[] = {
      {"/next#part", "https://a.test/next", true},
      {"other?x=1", "https://a.test/dir/other?x=1", true},
      {"http://b.test:8080/", "http://b.test:8080/", true},
      {"", "넘겨 준 주소(Location)가 비었다", false},
      {"http://10.0.0.5/admin", inside("10.0.0.5"), false},
      {"http://localhost:8080/", inside("localhost"), false},
      {"ftp://b.test/", "URL must use http:// or https://", false},
      {"https://me@b.test/", "URL must not include credentials", false},
  };
  for (const Case& c : cases) {
    const auto got = check_redirect(none, "https://a.test/dir/page", c.location);
    // Must stop on a mismatch, because the next line reads either the value or the error depending
    // on c.ok.
    ASSERT_EQ(got.has_value(), c.ok) << c.location;
    EXPECT_EQ(c.ok ? *got : got.error().message(), c.want) << c.location;
  }
  // The list binds the next host as well: starting from an allowed address does not carry over to
  // b.test. The URL names no port, so 443 comes from https.
  EXPECT_EQ(check_redirect({{"a.test"}, {}, false}, "https://a.test/", "https://b.test/")
                .error()
                .message(),
            "b.test:443 는 허용한 주소가 아니다");
}

}  // namespace
}  // namespace browser::host
