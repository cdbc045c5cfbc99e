/*
 * Pins down arithmetic reading with two tables and one oversized input. Each row pairs a text with
 * its exact result, where std::nullopt means the text must be refused rather than given some
 * number. The first table covers number bases, operator order, wrapping and unworked branches; the
 * second covers which texts write a variable and how its new value is spelled.
 */
#include "remote/shell/arithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace remote::danger {
namespace {

TEST(Arithmetic, ReadsNumbersAndOperatorsAsTheShellDoes) {
  // Operator order explains the less obvious rows. Unary minus binds tighter than **, so "-2**2"
  // is (-2)**2 = 4, and ** groups from the right, so "2**3**2" is 2**9 = 512. In "1|2^3&1", 3&1
  // gives 1, 2^1 gives 3 and 1|3 gives 3.
  const std::pair<std::string_view, std::optional<long long>> cases[] = {
      {"0-1", -1},
      {" 2 - 3 ", -1},
      {"-(1)", -1},
      {"--1", 1},
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"7/2-4", -1},
      {"-7%4", -3},
      {"007", 7},
      // Other bases, as the shell reads them.
      {"010", 8},
      {"010-9", -1},
      {"-0x1", -1},
      {"0XfF", 255},
      {"8#1-2", -1},
      {"2#101", 5},
      {"36#Z", 35},
      {"64#_", 63},
      {"64#A", 36},
      {"08", std::nullopt},
      {"2#2", std::nullopt},
      {"65#1", std::nullopt},
      {"1#0", std::nullopt},
      {"0x", std::nullopt},
      // The other operators, in the shell's order.
      {"~0", -1},
      {"!0-2", -1},
      {"1<<2", 4},
      {"-8>>1", -4},
      {"1+1<<2", 8},
      {"2**3**2", 512},
      {"-2**2", 4},
      {"(-1)**1000000000001", -1},
      {"1|2^3&1", 3},
      {"3>2==1", 1},
      {"2<=1", 0},
      {"1!=1", 0},
      {"1<<64", std::nullopt},
      {"2**-1", std::nullopt},
      // 64 bits that wrap: past the largest value comes the smallest.
      {"2**64", 0},
      {"2**64 - 1", -1},
      {"2**63", LLONG_MIN},
      {"9223372036854775807+1", LLONG_MIN},
      {"18446744073709551615", -1},
      {"-9223372036854775808", LLONG_MIN},
      {"-9223372036854775807-1", LLONG_MIN},
      {"(-9223372036854775807-1)/-1", LLONG_MIN},
      {"(-9223372036854775807-1)%-1", 0},
      {"4294967296*4294967296-1", -1},
      {"3**1000000000000000000", 7973533487838789633},
      // Choices and joins, with what the shell leaves unworked.
      {"1&&1", 1},
      {"1&&0", 0},
      {"0||2", 1},
      {"0||0", 0},
      {"0&&1/0", 0},
      {"1||1/0", 1},
      {"1&&1/0", std::nullopt},
      {"1||0&&0", 1},
      {"1|2&&0", 0},
      {"3 > 2 ? -1 : 1", -1},
      {"0 ? 1 : 0 ? 2 : 3", 3},
      {"1 ? 0 ? 4 : 5 : 6", 5},
      {"1 ? -1 : 1/0", -1},
      {"0 ? 1/0 : -1", -1},
      {"(1 ? 2 : 3) - 3", -1},
      {"1 ? 2", std::nullopt},
      {"1 ? 2 :", std::nullopt},
      // Names, assignments and operators not read.
      {"0x1+x", std::nullopt},
      {"x-1", std::nullopt},
      {"x=1", std::nullopt},
      {"1+=1", std::nullopt},
      {"1,2", std::nullopt},
      {"1/0", std::nullopt},
      {"(1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(arithmetic_value(text), value) << text;
}

TEST(Arithmetic, AssignmentsNameTheirVariableAndValue) {
  using Assigned = std::optional<std::pair<std::string, std::string>>;
  // The right side is bracketed so that it stays one operand of the compound operator; its own
  // spaces are kept, while those around the name go. Comparisons such as "x<=1" also hold a '='
  // and must not pass as assignments.
  const std::pair<std::string_view, Assigned> cases[] = {
      {"x=-1", std::pair{"x", "-1"}},
      {" x -= 1 ", std::pair{"x", "x-( 1 )"}},
      {"x<<=1", std::pair{"x", "x<<(1)"}},
      {"x|=y", std::pair{"x", "x|(y)"}},
      {"_a1*=2", std::pair{"_a1", "_a1*(2)"}},
      {"x==1", std::nullopt},
      {"x<=1", std::nullopt},
      {"x!=1", std::nullopt},
      {"x-1", std::nullopt},
      {"1=2", std::nullopt},
      {"=1", std::nullopt},
  };
  for (const auto& [text, assigned] : cases)
    EXPECT_EQ(arithmetic_assignment(text), assigned) << text;
}

TEST(Arithmetic, DeepBracketsAreNotRead) {
  // The brackets balance and the value would be 1, so only the nesting depth can cause the
  // refusal.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(arithmetic_value(deep), std::nullopt);
}

}  // namespace
}  // namespace remote::danger
