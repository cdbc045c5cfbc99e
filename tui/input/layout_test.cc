/*
 * Compares whole layouts, rows and cursor together, over a table of texts, cursor positions and
 * widths.
 */
#include "tui/input/layout.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "tui/input/input.h"

namespace tui::input {
namespace {

PromptInput with(std::string_view text, size_t cursor) {
  PromptInput in;
  set_text(in, text);
  // Set last, because set_text puts the cursor at the end.
  in.cursor = cursor;
  return in;
}

TEST(InputLayout, RowsAndCursor) {
  struct Case {
    const char* name;
    std::string text;
    size_t cursor;
    size_t width;
    InputLayout want;
  };
  // Each expected layout lists the rows, the cursor's row and its column. For "a가" at width 2 the
  // wide character wraps and fills the second row, so the end cursor needs a third. The literal
  // with the escape is split so that "b" is not read as another hex digit.
  const Case cases[] = {
      {"empty", "", 0, 10, {{""}, 0, 0}},
      {"cursor inside", "hello", 2, 10, {{"hello"}, 0, 2}},
      {"line feeds start rows", "ab\ncd", 4, 10, {{"ab", "cd"}, 1, 1}},
      {"cursor after a final line feed", "ab\n", 3, 10, {{"ab", ""}, 1, 0}},
      {"a full row puts the cursor on a new row", "abcd", 4, 4, {{"abcd", ""}, 1, 0}},
      {"wrapping", "abcdef", 5, 4, {{"abcd", "ef"}, 1, 1}},
      {"width 1 counts as 2", "abc", 3, 1, {{"ab", "c"}, 1, 1}},
      {"wide characters count two columns", "가나", 2, 10, {{"가나"}, 0, 4}},
      {"a wide character that would overrun moves whole", "a가", 2, 2, {{"a", "가", ""}, 2, 0}},
      {"cursor on a moved character", "ab가", 2, 3, {{"ab", "가"}, 1, 0}},
      {"a character the terminal cannot print is a blank",
       "a\x1b"
       "b",
       3,
       10,
       {{"a b"}, 0, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout_input_lines(with(c.text, c.cursor), c.width), c.want) << c.name;
}

}  // namespace
}  // namespace tui::input
