/*
 * Checks the accepted mode words, the numeric order of the modes and the particle after the quoted
 * Korean name.
 */
#include "remote/wire/mode.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(ParseMode, Words) {
  // The U+3000 row shows that trimming covers wide spaces too.
  const std::pair<const char*, std::optional<Mode>> cases[] = {
      {"  Read_Only ", Mode::ReadOnly},
      {"read", Mode::ReadOnly},
      {"READONLY", Mode::ReadOnly},
      {"ask", Mode::Ask},
      {"ALLOW", Mode::Allowlist},
      {"allowlist", Mode::Allowlist},
      {"auto", Mode::Auto},
      {"\u3000auto\n", Mode::Auto},
      {"allow_list", std::nullopt},
      {"read-only", std::nullopt},
      {"", std::nullopt},
      {"a uto", std::nullopt},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(parse_mode(word), want) << word;
}

TEST(ParseMode, OrderIsStrictnessOrder) {
  EXPECT_LT(Mode::ReadOnly, Mode::Ask);
  EXPECT_LT(Mode::Ask, Mode::Allowlist);
  EXPECT_LT(Mode::Allowlist, Mode::Auto);
}

// The last syllables 인, 용 and 행 end in a consonant other than ㄹ, which calls for 으로 instead of 로.
TEST(WithRoParticle, AllModesTakeEuro) {
  EXPECT_EQ(with_ro_particle(Mode::Ask), "'실행 전 승인'으로");
  EXPECT_EQ(with_ro_particle(Mode::ReadOnly), "'읽기 전용'으로");
  EXPECT_EQ(with_ro_particle(Mode::Auto), "'전체 자동 실행'으로");
}

}  // namespace
}  // namespace remote
