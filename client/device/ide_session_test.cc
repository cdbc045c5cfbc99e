/*
 * Runs read_ide_session over two tables, one of lines that must give an exact record and one of
 * lines that must fail with a known message.
 */
#include "client/device/ide_session.h"

#include <gtest/gtest.h>

namespace orvo::device {
namespace {

TEST(IdeSession, ReadsTheRecord) {
  // Covers both the object and the array form. Left-out members take their defaults, the unknown
  // "ide" is ignored, and a null user reads the same as a missing one.
  const struct {
    const char* line;
    IdeSession want;
  } cases[] = {
      {R"({"server":"https://a","cookie":"orvo_session=x"})",
       {"https://a", "orvo_session=x", false, std::nullopt}},
      {R"({"server":"http://b","cookie":"c","insecure":true,"user":"kim","ide":"1.2"})",
       {"http://b", "c", true, "kim"}},
      {R"({"server":"s","cookie":"c","user":null})", {"s", "c", false, std::nullopt}},
      {"[\"s\",\"c\"]", {"s", "c", false, std::nullopt}},
      {"[\"s\",\"c\",true,\"lee\"]", {"s", "c", true, "lee"}},
      {"  {\"server\":\"s\",\"cookie\":\"c\"} \t\r\n", {"s", "c", false, std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto s = read_ide_session(c.line);
    ASSERT_TRUE(s) << c.line << ": " << s.error().render();
    EXPECT_EQ(s->server, c.want.server) << c.line;
    EXPECT_EQ(s->cookie, c.want.cookie) << c.line;
    EXPECT_EQ(s->insecure, c.want.insecure) << c.line;
    EXPECT_EQ(s->user, c.want.user) << c.line;
  }
}

TEST(IdeSession, RefusesWithTheReadersWords) {
  // insecure may be left out but not null, unlike user. The one-element array fails because cookie
  // has no default, and a second value after the record is refused instead of ignored.
  const struct {
    const char* line;
    const char* error_start;
  } cases[] = {
      {R"({"server":"s"})", "missing field `cookie`"},
      {R"({"server":"s","server":"t","cookie":"c"})", "duplicate field `server`"},
      {R"({"server":"s","cookie":"c","user":5})", "invalid type: integer `5`"},
      {R"({"server":"s","cookie":"c","insecure":null})", "invalid type: null"},
      {"[\"s\"]", "invalid length 1, expected struct IdeSession with 4 elements"},
      {"", "EOF while parsing a value"},
      {"{\"server\":\"s\",", "EOF while parsing"},
      {R"({"server":"s","cookie":"c"} {})", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto s = read_ide_session(c.line);
    ASSERT_FALSE(s) << c.line;
    // Only the start is compared, so the reader may add details after these words.
    EXPECT_TRUE(s.error().render().starts_with(c.error_start))
        << c.line << ": " << s.error().render();
  }
}

}  // namespace
}  // namespace orvo::device
