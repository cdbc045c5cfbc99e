#include "remote/shell/arithmetic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace remote::danger {
namespace {

TEST(Arithmetic, ReadsNumbersAndOperatorsAsTheShellDoes) {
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
      // Octal or hex the shell reads otherwise; names; operators not read.
      {"010", std::nullopt},
      {"0x1", std::nullopt},
      {"x-1", std::nullopt},
      {"1<<2", std::nullopt},
      {"1/0", std::nullopt},
      {"9223372036854775807+1", std::nullopt},
      {"(1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(arithmetic_value(text), value) << text;
}

TEST(Arithmetic, DeepBracketsAreNotRead) {
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(arithmetic_value(deep), std::nullopt);
}

}  // namespace
}  // namespace remote::danger
