/*
 * Checks network parsing, block list matching and the look-up that uses no host lists. The first
 * tests feed text to parse_cidr and parse_block_list, then match single addresses against a parsed
 * list. The last one runs resolve_addresses on a ScriptedResolver, so its answers come from the
 * entries added in the test.
 */
#include "web/host/networks.h"

#include <gtest/gtest.h>

#include <string>

#include "web/host/policy.h"
#include "web/net/test_resolver.h"

namespace browser::host {
namespace {

using web::net::IpAddress;

TEST(ParseCidr, ShapesAndLimits) {
  struct Case {
    std::string text;
    std::string base;  // "" when the text is not a network
    int prefix;
  };
  // The accepted rows include both sides of the mapped limit: /96 turns into an IPv4 /0, while /95
  // keeps its IPv6 base and length. Among the refused rows are lengths one above the limit of each
  // family, 33 and 129.
  const Case cases[] = {
      {"172.17.0.0/16", "172.17.0.0", 16},
      {"  10.0.0.0/+8 ", "10.0.0.0", 8},
      {"0.0.0.0/0", "0.0.0.0", 0},
      {"fd00::/8", "fd00::", 8},
      {"::ffff:192.168.0.0/112", "192.168.0.0", 16},  // a mapped network is IPv4
      {"::ffff:0:0/96", "0.0.0.0", 0},
      {"::ffff:0:0/95", "::ffff:0.0.0.0", 95},  // wider than the mapped range: stays IPv6
      {"10.0.0.0/33", "", 0},
      {"fd00::/129", "", 0},
      {"10.0.0.0", "", 0},
      {"10.0.0.0/", "", 0},
      {"10.0.0.0/-1", "", 0},
      {"10.0.0/8", "", 0},
      {"docker.local/16", "", 0},
      {"10.0.0.0/8 # lab", "", 0},
  };
  for (const Case& c : cases) {
    const auto net = parse_cidr(c.text);
    if (c.base.empty()) {
      EXPECT_FALSE(net) << c.text;
      continue;
    }
    // Stops the test here on a missing value, before the lines below dereference it.
    ASSERT_TRUE(net) << c.text;
    EXPECT_EQ(net->base.to_string(), c.base) << c.text;
    EXPECT_EQ(net->prefix, c.prefix) << c.text;
  }
}

TEST(BlockList, EveryLineANetworkAndAtLeastOne) {
  // Of these lines two count: the comment and the blank line are passed over, and the carriage
  // returns and the indent are cut off.
  const auto list = parse_block_list("# docker\r\n172.17.0.0/16\r\n\r\n  fd00::/8\n");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_FALSE(parse_block_list(""));
  EXPECT_FALSE(parse_block_list("# nothing here\n\n"));
  EXPECT_FALSE(parse_block_list("172.17.0.0/16\nhost.docker.internal\n"));
}

TEST(BlockList, AddressesAgainstTheirOwnFamily) {
  const auto list = *parse_block_list("172.16.0.0/12\nfd00::/8\n10.1.2.3/32\n");
  struct Case {
    std::string ip;
    bool blocked;
  };
  const Case cases[] = {
      {"172.17.0.2", true},   {"172.32.0.1", false},       {"10.1.2.3", true},
      {"10.1.2.4", false},    {"::ffff:172.20.1.1", true},  // mapped: the IPv4 networks
      {"fd12:3456::1", true}, {"fe80::1", false},          {"203.0.113.9", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(in_any_network(*IpAddress::parse(c.ip), list), c.blocked) << c.ip;
  // An IPv4 network never covers IPv6 addresses outside the mapped range.
  EXPECT_FALSE(in_any_network(*IpAddress::parse("::"), *parse_block_list("0.0.0.0/0")));
}

TEST(ResolveAddresses, RefusesThisComputerButNotTheIntranet) {
  web::net::ScriptedResolver dns;
  dns.add("lan.test", {"192.168.1.5", "10.0.0.1"});
  dns.add("mixed.test", {"203.0.113.7", "127.0.0.1"});
  dns.add("link.test", {"fe80::2"});
  const auto lan = resolve_addresses("lan.test", 80, dns);
  ASSERT_TRUE(lan) << lan.error().message();
  EXPECT_EQ(lan->size(), 2u);
  EXPECT_EQ(resolve_addresses("mixed.test", 80, dns).error().message(),
            "mixed.test 는 열 수 없는 주소다(이 컴퓨터 자신·링크 로컬)");
  EXPECT_EQ(resolve_addresses("link.test", 80, dns).error().message(),
            "link.test 는 열 수 없는 주소다(이 컴퓨터 자신·링크 로컬)");
  EXPECT_EQ(resolve_addresses("gone.test", 80, dns).error().message(), "gone.test 를 찾지 못했다");
}

}  // namespace
}  // namespace browser::host
