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
      // Short or empty values would hit ordinary words: passed over.
      {"a short text", {"", "short", "a short"}, "a short text"},
      {"", {"plainwords"}, ""},
      {"nothing held here", {}, "nothing held here"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_values(c.in, c.values), c.out) << c.in;
}

}  // namespace
}  // namespace mask
