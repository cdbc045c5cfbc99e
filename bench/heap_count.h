// The program's heap in use, counted by replacing operator new and delete:
// heap_now is what is allocated just now, heap_peak the most since it was
// last set. A benchmark sets heap_peak to heap_now before the work it
// measures and reads heap_peak after. Include it in one file of a program
// only: it defines the program's operator new and delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<size_t> heap_now{0};
inline std::atomic<size_t> heap_peak{0};

inline void count_in(void* p) {
  if (!p) return;
  const size_t now = heap_now += malloc_usable_size(p);
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace bench

// The compiler takes the free() of memory this operator new got from
// malloc() for a mismatch; it is the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  bench::count_in(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p) bench::heap_now -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

#pragma GCC diagnostic pop
