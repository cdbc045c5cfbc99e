/*
 * Checks that ids follow ascending run keys, -2 before 7, and that an empty list adds nothing.
 */
#include "runner/exec/state.h"

#include <gtest/gtest.h>

namespace orvo::exec {
namespace {

TEST(RunningCommands, ProcessIdsRunAfterRun) {
  const std::map<int64_t, std::vector<uint32_t>> running = {{7, {30, 31}}, {-2, {9}}, {4, {}}};
  EXPECT_EQ(collect_job_ids(running), (std::vector<uint32_t>{9, 30, 31}));
  EXPECT_TRUE(collect_job_ids({}).empty());
}

}  // namespace
}  // namespace orvo::exec
