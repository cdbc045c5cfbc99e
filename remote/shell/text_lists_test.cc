/*
 * Checks the text and list helpers on small literal inputs, with the edges that matter to callers:
 * empty texts, a missing key or value, and positions that fall on an insertion point.
 */
#include "remote/shell/text_lists.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

using Pair = std::pair<std::string, std::string>;

TEST(SplitKeyValue, Cases) {
  EXPECT_EQ(split_key_value("  A = b "), Pair("A", "b"));
  EXPECT_EQ(split_key_value("a=b=c"), Pair("a", "b=c"));
  // The literal is broken before "b" because a hex escape would otherwise take that letter as one
  // more digit.
  EXPECT_EQ(split_key_value("A\xE3\x80\x80=\xC2\xA0"
                            "b"),
            Pair("A", "b"));  // Unicode spaces
  for (std::string_view text : {"x", " = ", "A=", "=b", ""})
    EXPECT_EQ(split_key_value(text), std::nullopt) << text;
  // Of the five pieces, "junk" has no '=', one is empty and "=x" has no name, so two pairs remain.
  EXPECT_EQ(parse_key_values("a=1, b=2, junk,,=x"), (std::vector<Pair>{{"a", "1"}, {"b", "2"}}));
}

TEST(ConcatPieces, IndentsEveryText) {
  EXPECT_EQ(concat_pieces({}), std::vector<std::string>{});
  EXPECT_EQ(concat_pieces({"a", ""}), (std::vector<std::string>{"  a", "  "}));
}

TEST(ListHelpers, Cases) {
  const std::vector<SimpleCommand> commands = {{"for", {}, "", {}, false, {}},
                                               {"rm", {"x"}, "", {}, false, {}},
                                               {"FOR", {}, "", {}, false, {}}};
  const std::vector<SimpleCommand> kept = skip_for_commands(commands);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].program, "rm");
  EXPECT_EQ(kept[1].program, "FOR");

  // An insert at the position itself does not move it: 2 stays 2, while 5 has 2 and 3 before it
  // and becomes 7.
  EXPECT_EQ(shift_positions({{0, 2}, {3, 5}, {5, 5}}, {2, 3, 5}),
            (std::vector<std::pair<size_t, size_t>>{{0, 2}, {4, 7}, {7, 7}}));
  EXPECT_EQ(clone_strings({"AbC", "\xC3\x84X"}), (std::vector<std::string>{"abc", "\xC3\x84x"}));
  EXPECT_EQ(collect_split("a,,b,", ','), (std::vector<std::string_view>{"a", "", "b", ""}));
  EXPECT_EQ(collect_split("", ','), (std::vector<std::string_view>{""}));
  EXPECT_EQ(collect_chars("a\xED\x95\x9C"), (std::vector<char32_t>{'a', 0xD55C}));
}

}  // namespace
}  // namespace remote
