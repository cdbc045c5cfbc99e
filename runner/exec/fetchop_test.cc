/*
 * Checks the time-out clamp at both ends of its range, just past them and at the largest 64-bit
 * value.
 */
#include "runner/exec/fetchop.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvo::fetchop {
namespace {

TEST(ClampTimeout, OneTo120Seconds) {
  const std::pair<uint64_t, unsigned> cases[] = {
      {0, 1}, {1, 1}, {30, 30}, {120, 120}, {121, 120}, {300, 120}, {UINT64_MAX, 120},
  };
  for (const auto& [given, used] : cases) EXPECT_EQ(clamp_timeout(given), used) << given;
}

}  // namespace
}  // namespace orvo::fetchop
