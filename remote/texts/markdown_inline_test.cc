#include "remote/texts/markdown_inline.h"

#include <gtest/gtest.h>

namespace orvo::text {
namespace {

TEST(StripMarkersOutsideCode, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(a\_b)", "a_b"},
      {R"(file\_name \*bold\* \~x\~ \<tag\>)", "file_name *bold* ~x~ <tag>"},
      {R"(`a\_b`)", R"(`a\_b`)"},
      {R"(x\_y `a\_b` z\_w)", R"(x_y `a\_b` z_w)"},
      // After an odd backtick the rest is inside code, closed or not.
      {R"(p\_ `q\_` r\_ `s\_)", R"(p_ `q\_` r_ `s\_)"},
      // Words that look like Windows paths keep their backslashes.
      {R"(dir\file\_x)", R"(dir\file\_x)"},
      {R"(C:\temp\_old)", R"(C:\temp\_old)"},
      {R"(\\server\share\_x)", R"(\\server\share\_x)"},
      {R"(a\.cfg\_x)", R"(a\.cfg\_x)"},
      {R"(.\_build)", R"(._build)"},
      {"d\\\xed\x95\x9c\\_x", "d\\\xed\x95\x9c\\_x"},
      // Only the words that look like paths are spared.
      {R"(see C:\a\_b and a\_b)", R"(see C:\a\_b and a_b)"},
      {"a\\_b\tc\\_d\n\\*e", "a_b\tc_d\n*e"},
      {R"(\\_)", R"(\\_)"},
      {R"(a\\_)", R"(a\_)"},
      {R"(\# \[x\])", R"(\# \[x\])"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(strip_markers_outside_code(in), want) << in;
}

TEST(RenderLinks, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"[docs](https://h/x)", "docs (https://h/x)"},
      {"see [a](http://x) and [b](https://y).", "see a (http://x) and b (https://y)."},
      {"[a](ftp://x)", "[a](ftp://x)"},
      {"[a b](http://x y)", "[a b](http://x y)"},
      {"[x] see [y](http://z)", "[x] see y (http://z)"},
      {"[a\nb](http://x)", "[a\nb](http://x)"},
      {"[w](https://en.wiki/a_(b))", "w (https://en.wiki/a_(b))"},  // cut at the first ')'
      {"[unclosed](http://x", "[unclosed](http://x"},
      {"[no target]", "[no target]"},
      {"[](http://x)", " (http://x)"},
      {"[a](HTTP://x)", "[a](HTTP://x)"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(render_links(in), want) << in;
}

}  // namespace
}  // namespace orvo::text
