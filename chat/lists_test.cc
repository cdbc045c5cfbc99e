/*
 * Pins down the edge cases of the list helpers with small JSON texts and expected lists. The
 * tables and arrays mix good values with missing fields, wrong types and control characters,
 * because the helpers are expected to answer these with a skip or an empty text instead of an
 * error. Where a helper returns pointers, the tests compare addresses and not just contents.
 */
#include "chat/lists.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

namespace json = remote::json;

// The text must be valid JSON with an array at the top, since the result is taken without a check.
json::Array array(std::string_view text) {
  return json::parse(text).value().as_array();
}

TEST(ChatLists, DisplayTexts) {
  struct Case {
    const char* value;
    const char* display;
  } cases[] = {
      {"null", "null"},
      {R"("a\u0007")", "a\\u{0007}"},
      {R"({"text":"t"})", R"({"text":"t"})"},
      {"[1,true]", "[1,true]"},
      {"2.5", "2.5"},
  };
  // The table covers both branches: the string loses its quotes and has its control character made
  // visible, while the other values keep their compact JSON form.
  for (const Case& c : cases) {
    EXPECT_EQ(display_text_of(json::parse(c.value).value()), c.display) << c.value;
  }
}

TEST(ChatLists, StringsOfArrays) {
  const json::Array a = array(R"(["one",2,"t\u0007wo",null])");
  EXPECT_EQ(collect_json_strings(a), (std::vector<std::string>{"one", "t\awo"}));
  EXPECT_EQ(collect_clean_json_strings(a), (std::vector<std::string>{"one", "t\\u{0007}wo"}));
  EXPECT_EQ(collect_value_texts(a), (std::vector<std::string>{"one", "2", "t\\u{0007}wo", ""}));
  // The same array as above, but null must now read "null" instead of "".
  EXPECT_EQ(collect_display_texts(a),
            (std::vector<std::string>{"one", "2", "t\\u{0007}wo", "null"}));
  EXPECT_EQ(collect_unbolded_texts({"**a**", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(ChatLists, ChangesAndUndoDetails) {
  const json::Array lost =
      array(R"(["gone.txt",{"file":"a.txt"},{"file":"b\u001b","why":"잠김"}])");
  const json::Array failed = array(R"([{"why":"x"}])");
  // The rows of the first array come before those of the second, and a row with neither field
  // missing is not needed for a line to appear.
  EXPECT_EQ(collect_change_details({&lost, &failed}),
            (std::vector<std::string>{"gone.txt", "a.txt ()", "b\\u{001B} (잠김)", " (x)"}));
  const json::Array rows = array(R"([{"file":"a"},{"file":3},{}])");
  // Four rows give four entries: the number 3, the empty object and the row with only "why" each
  // count as "".
  EXPECT_EQ(collect_change_files({&rows, &failed}), (std::vector<std::string>{"a", "", "", ""}));
  // A tab passes the cleaning as it is, while the escape byte is written out.
  EXPECT_EQ(format_change_lines({"src/a.rs", "b\tc\x1b"}),
            (std::vector<std::string>{"  src/a.rs", "  b\tc\\u{001B}"}));
  EXPECT_EQ(indent_clean_lines({"x"}), std::vector<std::string>{"  x"});
  const std::vector<std::string> paths = {"src/main.rs", "main.rs", "rs", "lib/dom.rs"};
  const auto hits = select_by_suffix(paths, "main.rs");
  ASSERT_EQ(hits.size(), 2u);
  // Comparing addresses proves that the hits refer to the caller's rows and are not copies.
  EXPECT_EQ(hits[0], &paths[0]);
  EXPECT_EQ(hits[1], &paths[1]);
}

TEST(ChatLists, ActiveTurns) {
  const json::Array a = array(R"([{"id":1,"state":"queued"},{"id":2,"state":"Running"},
    {"id":"3","state":"running"},{"id":4,"state":"done"},{"id":-5,"state":"running"}])");
  const json::Array b = array(R"([{"id":6,"state":"running"},{"id":18446744073709551615,
    "state":"running"}])");
  // Turn 2 fails on the capital letter, "3" on being a string, 4 on its state, and the last on
  // exceeding int64_t. The negative id -5 is valid and stays.
  EXPECT_EQ(collect_active_turn_ids({&a, &b}), (std::vector<int64_t>{1, -5, 6}));
}

TEST(ChatLists, SelectionsByTheCallersTest) {
  const json::Array v = array(R"([{"id":"a","k":1},{"k":1},{"id":"c","k":2}])");
  // Each row needs a "k", because the result of find is used without a test.
  const auto k1 = [](const json::Value& x) { return x.find("k")->as_unsigned() == 1; };
  EXPECT_EQ(collect_ids_of_matching(v, k1), (std::vector<std::string>{"a", ""}));
  // The second match has no id and is still copied whole.
  EXPECT_EQ(json::to_compact_text(collect_matching_values(v, k1)), R"([{"id":"a","k":1},{"k":1}])");
  const std::vector<int> rows = {5, 6, 7, 8};
  const auto even = select_rows_by_test(rows, [](int r) { return r % 2 == 0; });
  ASSERT_EQ(even.size(), 2u);
  EXPECT_EQ(*even[0], 6);
  EXPECT_EQ(even[1], &rows[3]);
}

TEST(ChatLists, VisibleWhiteSpace) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"ls -la   ", "ls -la␣␣␣"},
      {"a\tb", "a⇥b"},
      {"   ", "␣␣␣"},
      {"x\t ", "x⇥␣"},
      {"y \t", "y ⇥"},
      {"", ""},
  };
  // Covers a line of spaces alone, where the count must stop at the start of the text, and the
  // empty line.
  for (const Case& c : cases) EXPECT_EQ(visible_whitespace_line(c.line), c.shown) << c.line;
  EXPECT_EQ(collect_visible_lines({"a ", ""}), (std::vector<std::string>{"a␣", ""}));
}

TEST(ChatLists, ChoiceNumbersAndOffsets) {
  struct Case {
    const char* typed;
    uint64_t max;
    std::vector<uint64_t> numbers;
  } cases[] = {
      {"1, 3", 3, {1, 3}}, {"+2,,x 0 4 2", 3, {2, 2}}, {"99999999999999999999 1", 5, {1}},
      {"", 3, {}},         {" -1 +", 3, {}},
  };
  for (const Case& c : cases) {
    // The cases cover the upper bound, a number too large for 64 bits, repeated numbers, and
    // signs: "+2" counts as 2, while "-1" and a lone "+" give nothing.
    EXPECT_EQ(collect_choice_numbers({.text = c.typed, .max = c.max}), c.numbers) << c.typed;
  }
  // With ';' as the separator a space no longer splits, so "2 3" is one token and not a number.
  EXPECT_EQ(collect_choice_numbers({.text = "1;2 3", .seps = {';', ';'}, .max = 9}),
            std::vector<uint64_t>{1});
  std::string digits = "+";
  // The starting "+" shows that the text is appended to and not replaced.
  push_without_colons(digits, "09:30");
  EXPECT_EQ(digits, "+0930");
}

}  // namespace
}  // namespace orvo::chat
