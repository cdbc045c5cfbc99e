#include "remote/wire/exec_out.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

wire::BgJob job(uint64_t id) {
  wire::BgJob j;
  j.id = id;
  j.cmd = "sleep " + std::to_string(id);
  return j;
}

TEST(ExecOutJobs, SetExecJobs) {
  wire::ExecOut out;
  out.stdout_text = "hi";
  set_exec_jobs(out, {});
  EXPECT_FALSE(out.bg);
  set_exec_jobs(out, {job(1), job(2)});
  ASSERT_TRUE(out.bg);
  EXPECT_FALSE(out.bg->job);
  ASSERT_EQ(exec_out_finished_jobs(out).size(), 2u);
  out.bg->job = job(9);
  set_exec_jobs(out, {job(3)});
  ASSERT_EQ(out.bg->finished.size(), 1u);
  EXPECT_EQ(out.bg->finished[0].id, 3u);
  EXPECT_EQ(out.bg->job->id, 9u);
  EXPECT_EQ(out.stdout_text, "hi");
}

TEST(ExecOutJobs, WithBgJobDropsTheOldPart) {
  wire::ExecOut base;
  base.exit = 0;
  set_exec_jobs(base, {job(1)});
  const wire::ExecOut copy = exec_out_with_bg_job(base, job(7));
  ASSERT_TRUE(copy.bg && copy.bg->job);
  EXPECT_EQ(copy.bg->job->id, 7u);
  EXPECT_TRUE(copy.bg->finished.empty());
  EXPECT_EQ(copy.exit, 0);
  EXPECT_EQ(base.bg->finished.size(), 1u);
  EXPECT_TRUE(exec_out_finished_jobs(wire::ExecOut{}).empty());
}

}  // namespace
}  // namespace remote
