#include "mask/literal.h"

#include <gtest/gtest.h>

namespace mask {
namespace {

TEST(MaskValues, EveryOccurrenceOfAHeldValueIsReplaced) {
  struct Case {
    std::string in;
    std::vector<std::string> values;
    std::string out;
  };
  const std::vector<Case> cases = {
      {R"({"cookie": "orvo_session=plainwords"})",
       {"orvo_session=plainwords", "plainwords"},
       R"({"cookie": "[MASKED:secret]"})"},
      {"plainwords plainwordsplainwords",
       {"plainwords"},
       "[MASKED:secret] [MASKED:secret][MASKED:secret]"},
      // The longer value is taken whole, before a value inside it.
      {"x=abcdefgh12345678;", {"abcdefgh", "abcdefgh12345678"}, "x=[MASKED:secret];"},
      // The leftmost occurrence wins, even over a longer value it overlaps.
      {"xxabcdefgh12345678", {"abcdefgh12345678", "xxabcdef"}, "[MASKED:secret]gh12345678"},
      // A value that repeats into itself: replaced from the left, the rest kept.
      {"aaaaaaaaaaa", {"aaaaaaaa"}, "[MASKED:secret]aaa"},
      // One value found again after another's replacement, and at the very end.
      {"k=0123456789abcdef;0123456789abcdef",
       {"89abcdef", "0123456789abcdef"},
       "k=[MASKED:secret];[MASKED:secret]"},
      {"cookie;0123456789;token;0123456789",
       {"0123456789", "cookie;0123"},
       "[MASKED:secret]456789;token;[MASKED:secret]"},
      // Bytes that are not text are matched as bytes.
      {std::string("\0\xff\0secretvalue\0", 15),
       {"secretvalue"},
       std::string("\0\xff\0[MASKED:secret]\0", 19)},
      // Short or empty values would hit ordinary words: passed over.
      {"a short text", {"", "short", "a short"}, "a short text"},
      {"", {"plainwords"}, ""},
      {"nothing held here", {}, "nothing held here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mask_values(c.in, c.values), c.out) << c.in;
    // Nothing at all when no value occurs.
    const std::optional<std::string> held = mask_values_if_held(c.in, c.values);
    EXPECT_EQ(held.has_value(), c.out != c.in) << c.in;
    EXPECT_EQ(held.value_or(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace mask
