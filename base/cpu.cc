/*
 * On x86-64, asks the processor once and keeps the answer.
 */
#include "base/cpu.h"

namespace orvo {

bool cpu_has_avx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace orvo
