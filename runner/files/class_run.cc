#include "runner/files/class_run.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "base/cpu.h"
#include "runner/files/class_chain.h"

namespace orvo::files {
namespace {

constexpr size_t npos = std::string_view::npos;

// Shorter runs are found too often to pass over much.
constexpr size_t kShortestRun = 12;

#if defined(__x86_64__)
// The bit of each high half a byte may have, by that half (none from 8 on,
// where the byte is beyond ASCII); twice.
constexpr std::array<uint8_t, 32> kHighBits = [] {
  std::array<uint8_t, 32> t{};
  for (size_t lane : {size_t{0}, size_t{16}})
    for (size_t h = 0; h < 8; ++h) t[lane + h] = static_cast<uint8_t>(1u << h);
  return t;
}();

// Whether each of thirty-two bytes is in the class: the byte's low half
// picks a row of the class, its high half a bit of the row.
__attribute__((target("avx2"))) uint32_t in_class_avx2(const ClassRun& run, const char* at) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i halves = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(v, halves);
  // A byte at or past 0x80 has a high half of 8 or more, which picks no bit.
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), halves);
  const __m256i row = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.rows.data())), lo);
  const __m256i bit = _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kHighBits.data())), hi);
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

// The blocks of 32 bytes from `i` on: a place in the first run long enough,
// or npos with `i` past the last block read and `length` the run it ends in.
// A run within a block is found by doubling: after each step, a bit stays
// set where as many bytes in a row from it as the steps have added up to
// are in the class.
__attribute__((target("avx2"))) size_t next_run_avx2(const ClassRun& run, std::string_view text,
                                                     size_t& i, size_t& length) {
  for (; i + 32 <= text.size(); i += 32) {
    const uint32_t in = in_class_avx2(run, text.data() + i);
    if (in == UINT32_MAX) {
      length += 32;
      if (length >= run.length) return i + 31;
      continue;
    }
    // The run carried in, and the bytes in the class it goes on with.
    const auto lead = static_cast<size_t>(__builtin_ctz(~in));
    if (length + lead >= run.length) return i + (run.length - length - 1);
    // A block not wholly in the class holds no run of 32.
    const size_t within = std::min<size_t>(run.length, 32);
    uint32_t whole = in;
    for (size_t held = 1; held < within && whole != 0;) {
      const size_t step = std::min(held, within - held);
      whole &= whole >> step;
      held += step;
    }
    if (whole != 0) return i + static_cast<size_t>(__builtin_ctz(whole));
    length = static_cast<size_t>(__builtin_clz(~in));
  }
  return npos;
}
#endif

}  // namespace

std::optional<ClassRun> class_run_of(std::string_view pattern) {
  std::string_view rest = pattern;
  for (std::string_view lead : {"^", "\\b"})
    if (rest.starts_with(lead)) {
      rest.remove_prefix(lead.size());
      break;
    }
  const std::string_view cls = ascii_class_at(rest);
  if (cls.empty()) return std::nullopt;
  rest.remove_prefix(cls.size());
  const auto repeats = repeats_at(rest);
  if (!repeats || repeats->fewest < kShortestRun) return std::nullopt;
  rest.remove_prefix(repeats->length);
  if (!rest.empty() && rest != "$" && rest != "\\b") return std::nullopt;
  const auto bytes = ascii_bytes_of(cls);
  if (!bytes || (*bytes)['\n'] || (*bytes)['\r']) return std::nullopt;
  return ClassRun(*bytes, repeats->fewest);
}

ClassRun::ClassRun(const std::array<bool, 128>& in_class, size_t fewest)
    : bytes(in_class), length(fewest) {
  for (size_t c = 0; c < bytes.size(); ++c)
    if (bytes[c])
      for (size_t lane : {size_t{0}, size_t{16}})
        rows[lane + (c & 0x0F)] |= static_cast<uint8_t>(1u << (c >> 4));
}

size_t next_class_run(const ClassRun& run, std::string_view text, size_t from) {
  size_t length = 0;  // of the run that ends before i
  size_t i = from;
#if defined(__x86_64__)
  if (cpu_has_avx2())
    if (const size_t at = next_run_avx2(run, text, i, length); at != npos) return at;
#endif
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 || !run.bytes[b]) {
      length = 0;
    } else if (++length >= run.length) {
      return i;
    }
  }
  return npos;
}

}  // namespace orvo::files
