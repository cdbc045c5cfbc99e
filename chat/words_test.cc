#include "chat/words.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

TEST(Words, SplitAtUnicodeWhiteSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_words("  /schedule\trun \u3000 2\u00a0x\u2028y "),
            (V{"/schedule", "run", "2", "x", "y"}));
  EXPECT_EQ(split_words(""), V{});
  // A zero-width space is no white space: it stays inside the word.
  EXPECT_EQ(split_words("a\u200bb"), V{"a\u200bb"});
}

TEST(Words, Counts) {
  struct Case {
    const char* word;
    std::optional<uint64_t> n;
  } cases[] = {
      {"3", 3},
      {"+3", 3},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"1a", std::nullopt},
      {" 1", std::nullopt},
      {"١", std::nullopt},  // an Arabic-Indic digit is no decimal digit here
  };
  for (const Case& c : cases) EXPECT_EQ(parse_count(c.word), c.n) << c.word;
}

}  // namespace
}  // namespace orvo::chat
