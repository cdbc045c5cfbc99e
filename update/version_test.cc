/*
 * Checks the reading of version texts and their order with one table each. The order test goes
 * through the parser as well, so a parsing fault can show up in both.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace remote::update {
namespace {

TEST(Version, ParsesOrRefuses) {
  struct Case {
    const char* text;
    // No value means that the text must be refused; the flag is then not looked at.
    std::optional<std::array<uint64_t, 4>> parts;
    bool pre = false;
  };
  // The two longest numbers are the largest 64-bit value and the one after it, which must be
  // refused and not wrap to 0.
  const Case cases[] = {
      {" v1.2 ", {{1, 2, 0, 0}}},
      {"vv2", {{2, 0, 0, 0}}},
      {"1.2.3+build-7", {{1, 2, 3, 0}}, false},
      {"1.2.3-rc.1+5", {{1, 2, 3, 0}}, true},
      {"+1", std::nullopt},
      {"18446744073709551615", {{18446744073709551615u, 0, 0, 0}}},
      {"1.2.3.4.5", std::nullopt},
      {"1..2", std::nullopt},
      {"V1", std::nullopt},
      {"", std::nullopt},
      {"1.-2", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.2a", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto v = parse_version(c.text);
    ASSERT_EQ(v.has_value(), c.parts.has_value()) << c.text;
    if (!v) continue;
    EXPECT_EQ(v->parts, *c.parts) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
  }
}

TEST(Version, NewerComparesNumbersThenPreRelease) {
  struct Case {
    const char* current;
    const char* offered;
    bool newer;
  };
  // Two pre-releases with equal numbers count as the same version, whatever follows the dash.
  const Case cases[] = {
      {"0.9.8", "0.9.9", true},  {"0.9.8", "0.9.8", false}, {"0.9.8", "0.10", true},
      {"0.9.8", "0.9.7", false}, {"1.0", "1.0.0.0", false}, {"1.0-rc", "1.0", true},
      {"1.0", "1.0-rc", false},  {"1.0-a", "1.0-b", false}, {"0.9.8", "garbage", false},
      {"garbage", "9.9", false}, {"0.9.8", "v1", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_newer_version(c.current, c.offered), c.newer) << c.current << " " << c.offered;
}

}  // namespace
}  // namespace remote::update
