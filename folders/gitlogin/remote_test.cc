/*
 * Checks the address parser and the port check against tables, calling both as plain functions
 * with no state between cases. The accepted table pins all three fields of the result, the refused
 * table expects no result at all, and the length limits are tried on both sides of the edge.
 */
#include "folders/gitlogin/remote.h"

#include <gtest/gtest.h>

namespace orvo::gitlogin {
namespace {

TEST(ParseRemote, AcceptedAddresses) {
  struct Case {
    // The authority keeps the port's text while the key normalizes it: "0080" gives "srv:80" and
    // "00443" equals 443, so it drops out.
    std::string address;
    GitRemote remote;
  } cases[] = {
      {"HTTPS://Srv:443/org/repo/", {"Srv:443", "srv", "org/repo"}},
      {"https://srv:0080/x", {"srv:0080", "srv:80", "x"}},
      {"https://srv:0/x", {"srv:0", "srv:0", "x"}},
      {"https://srv:00443/x", {"srv:00443", "srv", "x"}},
      {"  https://git.Example-1.com//a/b.git//\t",
       {"git.Example-1.com", "git.example-1.com", "a/b.git"}},
      {"https://srv/org/저장소", {"srv", "srv", "org/저장소"}},
      {"https://srv:65535/x", {"srv:65535", "srv:65535", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_remote(c.address), c.remote) << c.address;
}

TEST(ParseRemote, RefusedAddresses) {
  // 253 host bytes are the longest accepted, so the refused table adds one more "h" to make 254.
  const std::string host_253 = std::string(253, 'h');
  for (const std::string& address : std::vector<std::string>{
           "http://srv/x",
           "ssh://srv/x",
           "git@srv:org/x",
           "https://user@srv/x",
           "https://user:pw@srv/x",
           "https://srv:/x",
           "https://srv:65536/x",
           "https://srv:+1/x",
           "https://srv:1:2/x",
           "https://srv",
           "https://srv/",
           "https://srv///",
           "https:///x",
           "https://s rv/x",
           "https://srv/a b",
           "https://srv/a\u3000b",
           "https://srv/a\u00a0b",
           "https://srv/x?token=1",
           "https://srv/x#top",
           "https://srv/a\\b",
           "https://srv/a\x01",
           "https://srv/a\x7f",
           "https://srv/a\xc2\x85"
           "b",
           "https://srv/a\xff",
           "https://[::1]/x",
           "https://sr_v/x",
           "https://한국.kr/x",
           "https://" + host_253 + "h/x",
           "https://srv/" + std::string(2048 - 11, 'p'),
       }) {
    EXPECT_EQ(parse_remote(address), std::nullopt) << address;
  }
  // The limits themselves.
  EXPECT_TRUE(parse_remote("https://" + host_253 + "/x"));
  EXPECT_TRUE(parse_remote("  https://srv/" + std::string(2048 - 12, 'p') + "  "));
}

// The 20-digit text is beyond 64 bits, so a parser that wrapped around could take it for a small
// port.
TEST(IsPortText, Table) {
  struct Case {
    std::string text;
    bool port;
  } cases[] = {{"443", true},
               {"0", true},
               {"000065535", true},
               {"65535", true},
               {"65536", false},
               {"", false},
               {"+1", false},
               {"-1", false},
               {"1a", false},
               {" 1", false},
               {"99999999999999999999", false}};
  for (const Case& c : cases) EXPECT_EQ(is_port_text(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace orvo::gitlogin
