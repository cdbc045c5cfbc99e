#include "runner/files/near.h"

#include <gtest/gtest.h>

namespace remote::near {
namespace {

using Names = std::vector<std::string>;

TEST(NearNames, OrdersByClassThenLengthThenBytes) {
  const Names names = {"zzz.txt",   "main.py",     "mian.rs", "main.rs",
                       "domain.rs", "MAIN.RS.bak", "ma.rs"};
  // main.rs equal after lower-casing (0), main.py same stem (1), domain.rs
  // and MAIN.RS.bak contain the stem (2, the closer length first), mian.rs
  // and ma.rs at distance 2 (5).
  EXPECT_EQ(near_names("Main.RS", names, 10),
            (Names{"main.rs", "main.py", "domain.rs", "MAIN.RS.bak", "mian.rs", "ma.rs"}));
  EXPECT_EQ(near_names("Main.RS", names, 2), (Names{"main.rs", "main.py"}));
}

TEST(NearNames, EditDistanceNeedsAStemLongerThanTheDistance) {
  // Distance 2 on four-letter stems passes (2 + 1 < 4); on three letters not.
  EXPECT_EQ(near_names("mian.rs", {"main.rs"}, 3), Names{"main.rs"});
  EXPECT_EQ(near_names("abc", {"bac"}, 3), Names{});
  EXPECT_EQ(near_names("abcd", {"abce"}, 3), Names{"abce"});
  // Stems whose lengths differ by three or more are not compared.
  EXPECT_EQ(near_names("abcz", {"wxyzabc"}, 3), Names{});
}

TEST(NearNames, StemsAndUnicode) {
  EXPECT_EQ(near_names("README", {"readme.md", "other"}, 3), Names{"readme.md"});
  // A leading dot is not a stem separator.
  EXPECT_EQ(near_names(".env", {".ENV", "env"}, 3), (Names{".ENV", "env"}));
  // Full Unicode lower-casing: Σ and σ are the same letter.
  EXPECT_EQ(near_names("ΣΟΦΙΑ.txt", {"σοφια.txt"}, 3), Names{"σοφια.txt"});
  EXPECT_EQ(near_names("", {"a"}, 3), Names{});
}

}  // namespace
}  // namespace remote::near
