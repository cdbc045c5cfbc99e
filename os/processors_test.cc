/*
 * Checks the reading of quota texts, the search through control groups and the effect of the
 * affinity mask. The first two run through tables of cases in which none stands for no limit. The
 * search gets a temporary folder in place of "/", so the machine's own groups do not matter there.
 * The affinity test uses the real system and so checks bounds rather than a fixed count, except
 * for a thread held to one processor.
 */
#include "os/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <thread>

#include "testing/process.h"

namespace orvo::os {
namespace {

TEST(CpuMaxQuota, ReadsQuotaOverPeriod) {
  struct Case {
    const char* text;
    std::optional<double> processors;
  };
  // The refused cases fail at different steps: "max", "" and the three-part line at the count of
  // parts, "max 100000" and "1e5" as no whole number, zero and negative values in ratio.
  const Case cases[] = {
      {"max 100000\n", std::nullopt},
      {"50000 100000\n", 0.5},
      {"150000 100000\n", 1.5},
      {"400000 100000", 4.0},
      {"max", std::nullopt},
      {"", std::nullopt},
      {"0 100000\n", std::nullopt},
      {"100000 0\n", std::nullopt},
      {"-1 100000\n", std::nullopt},
      {"1e5 100000\n", std::nullopt},
      {"100000 100000 1\n", std::nullopt},
  };
  // The expected fractions are exact in binary, so comparing doubles for equality holds.
  for (const auto& [text, processors] : cases) EXPECT_EQ(cpu_max_quota(text), processors) << text;
}

// The fourth field, "/", says the mount shows the whole hierarchy, and the fifth is the mount
// point. This line has no optional fields before the dash.
constexpr const char* kV2Mount =
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev - cgroup2 cgroup2 rw,nsdelegate\n";

// A made-up root: /proc/self/cgroup, /proc/self/mountinfo and the group
// folders, each file given by its path below the root.
std::optional<double> quota_with(const std::map<std::string, std::string>& files) {
  testing_support::TempDir root;
  for (const auto& [path, text] : files) root.write(path, text);
  // quota_processors puts this path in front of "/proc/self/cgroup", so the keys in `files` have
  // no leading slash.
  return quota_processors(root.path());
}

TEST(QuotaProcessors, SmallestQuotaFromTheGroupUp) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<double> processors;
  };
  // In the partial mount, "/docker/abc" is cut from the group and leaves "/inner"; its "max" is
  // none, so the mount's own 300000 / 100000 gives 3. In the v1 case "\040" becomes the blank in
  // "cpu acct", the group's -1 is none, and the folder above gives 200000 / 50000 = 4. Taking the
  // cpuset mount by mistake would give 1 instead.
  const Case cases[] = {
      {"the parent's quota holds for its child",
       {{"proc/self/cgroup", "0::/user.slice/job.scope\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/user.slice/job.scope/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "250000 100000\n"}},
       2.5},
      {"the child's smaller quota",
       {{"proc/self/cgroup", "0::/user.slice/job.scope\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/user.slice/job.scope/cpu.max", "150000 100000\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "250000 100000\n"}},
       1.5},
      {"no group sets one",
       {{"proc/self/cgroup", "0::/a\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
       std::nullopt},
      {"a mount showing only part of the hierarchy",
       {{"proc/self/cgroup", "0::/docker/abc/inner\n"},
        {"proc/self/mountinfo", "30 22 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/inner/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       3.0},
      {"a group outside the part the mount shows",
       {{"proc/self/cgroup", "0::/other\n"},
        {"proc/self/mountinfo", "30 22 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       std::nullopt},
      {"v1: the cpu controller's mount, not cpuset's",
       {{"proc/self/cgroup", "5:cpuset:/grp\n4:cpu,cpuacct:/grp\n"},
        {"proc/self/mountinfo",
         "31 22 0:27 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n"
         "32 22 0:28 / /sys/fs/cgroup/cpu\\040acct rw - cgroup cgroup rw,cpu,cpuacct\n"},
        {"sys/fs/cgroup/cpuset/grp/cpu.cfs_quota_us", "100000\n"},
        {"sys/fs/cgroup/cpuset/grp/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu acct/grp/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu acct/grp/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu acct/cpu.cfs_quota_us", "200000\n"},
        {"sys/fs/cgroup/cpu acct/cpu.cfs_period_us", "50000\n"}},
       4.0},
      {"v1 and v2 both: the smaller",
       {{"proc/self/cgroup", "4:cpu:/g\n0::/g\n"},
        {"proc/self/mountinfo",
         std::string(kV2Mount) + "32 22 0:28 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
        {"sys/fs/cgroup/g/cpu.max", "300000 100000\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_quota_us", "50000\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_period_us", "100000\n"}},
       0.5},
      {"no cgroup file", {}, std::nullopt},
  };
  // The case's name is printed on failure, since the file map alone would not tell which one it
  // was.
  for (const auto& [name, files, processors] : cases)
    EXPECT_EQ(quota_with(files), processors) << name;
}

// The affinity is the calling thread's: a thread held to one processor may
// keep only that one busy.
TEST(UsableProcessors, FollowsTheAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  // Taken on the same thread as the mask above, so the two can be compared. A quota may make it
  // smaller than the mask's count.
  const size_t all = usable_processors();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<size_t>(CPU_COUNT(&set)));
  // Processor 0 may be outside the mask, so the thread is held to one known to be allowed. The
  // loop ends because a mask that was read successfully has at least one bit set.
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  // Stays 0 when the affinity cannot be set, which makes the last check fail instead of passing
  // unnoticed.
  size_t held = 0;
  // A thread of its own keeps the narrowed mask away from the test's main thread. The join comes
  // before `held` is read.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) held = usable_processors();
  }).join();
  // Holds under any quota too, as the result is at least 1.
  EXPECT_EQ(held, 1u);
}

}  // namespace
}  // namespace orvo::os
