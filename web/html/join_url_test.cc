/*
 * Pins join_url row by row, first for one full base and many references, then for bases that lack
 * a path or a scheme.
 */
#include "web/html/join_url.h"

#include <gtest/gtest.h>

namespace web::html {
namespace {

TEST(JoinUrl, References) {
  // Path, query and fragment are all present, so the rows show what survives: "?r" drops both "q"
  // and "f", while "#g" keeps "?q".
  const std::string base = "https://a.test/x/y?q#f";
  const struct {
    std::string ref;
    std::optional<std::string> out;
  } cases[] = {
      {"z", "https://a.test/x/z"},
      {"../../z", "https://a.test/z"},
      {"./z/.", "https://a.test/x/z/"},
      {"z/..", "https://a.test/x/"},
      {"?r", "https://a.test/x/y?r"},
      {"#g", "https://a.test/x/y?q#g"},
      {"/p/./q/../r?s#t", "https://a.test/p/r?s#t"},
      {"//b.test/p", "https://b.test/p"},
      {"mailto:x", "https://a.test/x/mailto:x"},
      {"HTTP://c.test", "HTTP://c.test"},
      {"  z  ", "https://a.test/x/z"},
      {"a b)", "https://a.test/x/a b)"},
      {"", std::nullopt},
      {" \t", std::nullopt},
  };
  // "mailto:x" has no "://", so it is joined like a relative path.
  for (const auto& c : cases) EXPECT_EQ(join_url(base, c.ref), c.out) << c.ref;
}

TEST(JoinUrl, Bases) {
  EXPECT_EQ(join_url("https://a.test", "z"), "https://a.test/z");
  EXPECT_EQ(join_url("https://a.test", "?q"), "https://a.test/?q");
  EXPECT_EQ(join_url("https://a.test?q", "#f"), "https://a.test/?q#f");
  EXPECT_EQ(join_url("http://a.test:8080/d/", "e"), "http://a.test:8080/d/e");
  EXPECT_EQ(join_url("a.test/x", "z"), std::nullopt);
  // An absolute reference returns before the base is examined.
  EXPECT_EQ(join_url("a.test/x", "https://b.test/"), "https://b.test/");
}

}  // namespace
}  // namespace web::html
