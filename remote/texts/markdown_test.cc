/*
 * Checks the line tests, the table layout and the streamed rendering, mostly through tables of
 * input and expected result run in one loop. The failing input is printed with each table
 * mismatch. The streaming cases fix what is held back at each stage of a table's arrival, and
 * which markers are closed on the last line.
 */
#include "remote/texts/markdown.h"

#include <gtest/gtest.h>

#include "remote/texts/text.h"

namespace orvo::text {
namespace {

using Cells = std::vector<std::string>;

TEST(SplitTableRow, Cases) {
  // The cases cover rows with and without outer bars, bars that are escaped or inside code, and
  // empty input, which still yields one empty cell.
  const std::pair<std::string, Cells> cases[] = {
      {"| a | `b|c` | d\\|e |", {"a", "`b|c`", "d|e"}},
      {"  |x|y|  ", {"x", "y"}},
      {"x | y", {"x", "y"}},
      {"| a | |", {"a", ""}},
      {"| a |\\|", {"a", "|"}},
      {"| a \\` | b |", {"a \\`", "b"}},  // an escaped backtick opens no code
      {"| `a | b", {"`a | b"}},           // code left open swallows the rest
      {"| [d](https://h) | \\n |", {"d (https://h)", "\\n"}},
      {"a\\", {"a\\"}},
      {"", {""}},
      {"|", {""}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(split_table_row(in), want) << in;
}

TEST(LineTests, TableSeparator) {
  // "||" and "| : |" fail for want of a dash, "| --- | |" for its empty second cell, and "| - - |"
  // for the space between dashes.
  const std::pair<std::string, bool> cases[] = {
      {"|---|---|", true},
      {"| :--- | :---: | ---: |", true},
      {"---|---", true},
      {" |-| ", true},
      {"| --- | abc |", false},
      {"||", false},
      {"| : |", false},
      {"| --- | |", false},
      {"", false},
      {"| - - |", false},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(is_table_separator(in), want) << in;
}

TEST(LineTests, TableRowAndRule) {
  EXPECT_TRUE(is_table_row(" a | b"));
  EXPECT_FALSE(is_table_row("```a|b"));
  EXPECT_FALSE(is_table_row("plain"));

  // White space between the marks is ignored, but mixed marks, fewer than three, or any other
  // character make the line ordinary text.
  const std::pair<std::string, bool> rules[] = {
      {"---", true}, {"- - -", true}, {"***", true},  {"_____", true}, {" *\t* * ", true},
      {"--", false}, {"-*-", false},  {"--a", false}, {"", false},     {"===", false},
  };
  for (const auto& [in, want] : rules) EXPECT_EQ(is_rule_line(in), want) << in;
}

TEST(ParseListNumber, Cases) {
  // The space after the mark is required, so "1." alone is refused while "1. " gives empty text.
  // Just one space is taken off, which leaves " padded" with its second one, and a leading space
  // is not skipped.
  const std::pair<std::string, std::optional<ListNumber>> cases[] = {
      {"12. item", ListNumber{12, "item"}},
      {"3) x", ListNumber{3, "x"}},
      {"999. last", ListNumber{999, "last"}},
      {"007.  padded", ListNumber{7, " padded"}},
      {"1. ", ListNumber{1, ""}},
      {"1234. x", std::nullopt},
      {"1.x", std::nullopt},
      {" 1. x", std::nullopt},
      {"1: x", std::nullopt},
      {". x", std::nullopt},
      {"1.", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(parse_list_number(in), want) << in;
}

TEST(RenderTable, LaysOutColumnsByDisplayWidth) {
  // "이름" takes 4 terminal columns and "bcdef" 5, so the first column is 5 wide: one space of
  // padding plus the two-space gap gives the three spaces before "n". The short last row ends
  // without padding.
  EXPECT_EQ(render_table({"이름", "n"}, {{"a", "10"}, {"bcdef"}}, 40),
            "이름   n\n"
            "-----  --\n"
            "a      10\n"
            "bcdef\n");
  // Without a header there is no rule; an empty column is still one column wide.
  EXPECT_EQ(render_table({}, {{"", "x"}, {"", "yy"}}, 40),
            "   x\n"
            "   yy\n");
}

TEST(RenderTable, CapsColumnsAtTheLargestWidth) {
  const std::string name(50, 'n');
  const std::string out = render_table({"Name", "Size"}, {{name, "12"}}, 40);
  // The 50-letter name is cut to the cap of 40: 39 letters and an ellipsis one column wide. The
  // header is padded with 36 spaces to the same 40.
  const std::string cut = std::string(39, 'n') + "…";
  EXPECT_EQ(out, std::string("Name") + std::string(36, ' ') + "  Size\n" + std::string(40, '-') +
                     "  ----\n" + cut + "  12\n");
}

TEST(RenderMarkdownLines, HoldsBackATableStillArriving) {
  const std::string para = "Result:\n";
  // The first five cases follow one table as it grows; nothing of it shows until a row ends with a
  // line feed. After that, only the row still being written is held back.
  const std::pair<std::string, std::string> cases[] = {
      {para + "| a | b |\n", "Result:"},
      {para + "| a | b", "Result:"},
      {para + "| a | b |\n|---|", "Result:"},
      {para + "| a | b |\n|---|---|\n", "Result:"},
      {para + "| a | b |\n|---|---|\n| 1 |", "Result:"},
      {para + "| a | b |\n|---|---|\n| 1 | 2 |\n", para + "| a | b |\n|---|---|\n| 1 | 2 |\n"},
      {para + "| a | b |\n|---|---|\n| 1 | 2 |\n| 3", para + "| a | b |\n|---|---|\n| 1 | 2 |"},
      {"| a | b |\n", ""},
      {"| a | b |\n|---|---|\n", ""},
      // A table after a paragraph that itself holds a bar is not held back.
      {"x | y\n| a |\n", "x | y\n| a |\n"},
      {"plain text\n\n", "plain text\n\n"},
      {"\n \n", "\n \n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(render_markdown_lines(in), want) << in;
}

TEST(RenderMarkdownLines, ClosesOpenMarkers) {
  // A "**" with text after it is closed, while one with nothing but white space after it is
  // dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"see **bold te", "see **bold te**"},
      {"see **", "see"},
      {"see **  \t", "see"},
      {"a **b** c", "a **b** c"},
      {"run `ls", "run `ls`"},
      {"`a` and **b", "`a` and **b**"},
      {"`**` b", "`**` b"},  // markers inside code do not count
      {"**a\nb", "**a\nb"},  // only the last line is looked at
      {"done.\n", "done.\n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(render_markdown_lines(in), want) << in;
}

TEST(RenderMarkdownLines, OpenCodeBlockComesBackUnchanged) {
  // Each input has an odd number of fence lines, the second one indented, so neither the open
  // markers nor the unfinished table line may be touched.
  for (const std::string in : {"```py\nx = `a **b\n| c |", "text\n  ```\n| a |"})
    EXPECT_EQ(render_markdown_lines(in), in);
  // A closed block: the markers of the last line are closed again.
  EXPECT_EQ(render_markdown_lines("```\ncode\n```\nsee **x"), "```\ncode\n```\nsee **x**");
  // The last line is itself a fence, and its three backticks must not be taken for open inline
  // code.
  EXPECT_EQ(render_markdown_lines("```\ncode\n```"), "```\ncode\n```");
}

}  // namespace
}  // namespace orvo::text
