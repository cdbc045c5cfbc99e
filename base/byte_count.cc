/*
 * Counts in two stages that share the position `i`: the AVX2 loop takes whole 32-byte blocks and
 * moves `i` past them, then std::count takes what is left, or the whole text where that loop did
 * not run.
 */
#include "base/byte_count.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

#include "base/cpu.h"

namespace orvo {
namespace {

#if defined(__x86_64__)
// The whole blocks of 32 bytes from `i` on; gives where it stopped.
__attribute__((target("avx2,popcnt"))) size_t count_avx2(std::string_view text, char byte,
                                                         size_t& i) {
  const __m256i wanted = _mm256_set1_epi8(byte);
  size_t n = 0;
  for (; i + 32 <= text.size(); i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
    // The mask has one bit per equal byte, so a block adds 0 to 32.
    n += static_cast<size_t>(
        _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, wanted)))));
  }
  return n;
}
#endif

}  // namespace

size_t count_byte(std::string_view text, char byte) {
  size_t i = 0, n = 0;
#if defined(__x86_64__)
  if (cpu_has_avx2()) n = count_avx2(text, byte, i);
#endif
  return n + static_cast<size_t>(
                 std::count(text.begin() + static_cast<ptrdiff_t>(i), text.end(), byte));
}

}  // namespace orvo
