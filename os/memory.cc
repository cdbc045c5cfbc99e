/*
 * Sets two allocator thresholds for the whole process; shifting by 20 turns MiB into bytes.
 */
#include "os/memory.h"

#include <malloc.h>

namespace orvo::os {

void keep_large_buffers() {
  constexpr int kHeapBuffersUpTo = 32 << 20;
  constexpr int kFreeHeapKept = 64 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kHeapBuffersUpTo);
  ::mallopt(M_TRIM_THRESHOLD, kFreeHeapKept);
}

}  // namespace orvo::os
