#include "base/cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace orvo {
namespace {

// The kernel lists what each processor can do; the answer agrees with it.
TEST(Cpu, Avx2AsTheKernelListsIt) {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(info, line))
    if (line.starts_with("flags") && (line + " ").find(" avx2 ") != std::string::npos)
      listed = true;
  EXPECT_EQ(cpu_has_avx2(), listed);
}

}  // namespace
}  // namespace orvo
