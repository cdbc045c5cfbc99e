// Large buffers kept for reuse by the process. A runner builds and frees
// replies of several MiB for every job; by default the allocator maps each
// such buffer fresh and gives it back when freed, so the next job faults
// every page in again, which cost most of an 8 MiB read through the runner.
//   keep_large_buffers(): buffers up to 32 MiB come from the heap, and up to
//     64 MiB of free heap stays with the process instead of going back.
// Idempotent; call it before the work starts. These are glibc's settings:
// the release program is linked with mimalloc, which keeps freed memory a
// while on its own and takes no notice of them; the sanitizer builds use
// glibc's allocator.
#pragma once

namespace orvo::os {

void keep_large_buffers();

}  // namespace orvo::os
