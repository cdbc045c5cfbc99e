/*
 * Table-driven checks of the chat text helpers. JSON literals go through parse before conversion,
 * while markdown strings are passed in directly, and a failed case prints its input.
 */
#include "runner/chat/text.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

using remote::json::Value;

Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

TEST(JsonValueText, EachKindOfItem) {
  struct Case {
    const char* json;
    std::string want;
  };
  // A missing "text" member and one of the wrong type both give an empty string, whereas arrays
  // and booleans fall back to compact JSON.
  const Case cases[] = {
      {"null", ""},
      {R"("plain")", "plain"},
      {R"({"text": "from object", "x": 1})", "from object"},
      {R"({"text": 5})", ""},  // a text member that is no text
      {R"({"other": "x"})", ""},
      {"[1,2]", "[1,2]"},
      {"true", "true"},
      {R"("a\u001b[31mb")", "a\\u{001B}[31mb"},  // never an escape sequence
  };
  for (const Case& c : cases) EXPECT_EQ(json_value_text(parse(c.json)), c.want) << c.json;
}

TEST(StripBoldMarkers, RemovesMarkersAndKeepsTheWords) {
  struct Case {
    std::string in, want;
  };
  // A lone star stays because only the pair is a marker, and an escaped underscore loses just its
  // backslash.
  const Case cases[] = {
      {"**중요** 확인", "중요 확인"},
      {"run `make **all**` now", "run make all now"},
      {"see [docs](https://example.com/a)", "see docs (https://example.com/a)"},
      {"a \\_b\\_ c", "a _b_ c"},
      {"single * star", "single * star"},
      {"bell\x07here", "bell\\u{0007}here"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_bold_markers(c.in), c.want) << c.in;
}

TEST(CollectPlainTexts, OneTextPerElementInOrder) {
  // The null element still yields an empty entry, so positions in the result match the list.
  const Value list = parse(R"(["**A** next", {"text": "B"}, null, 3])");
  EXPECT_EQ(collect_plain_texts(list.as_array()),
            (std::vector<std::string>{"A next", "B", "", "3"}));
}

}  // namespace
}  // namespace orvo::chat
