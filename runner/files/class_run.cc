#include "runner/files/class_run.h"

#include <re2/re2.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "base/cpu.h"

namespace orvo::files {
namespace {

constexpr size_t npos = std::string_view::npos;

// Shorter runs are found too often to pass over much.
constexpr size_t kShortestRun = 12;

// The class at the start of `rest`, as written: "[...]" holding only ASCII
// characters, ranges and \d, \w, \s, or one of \d, \w, \s; empty for
// anything else.
std::string_view class_at(std::string_view rest) {
  if (rest.starts_with("\\d") || rest.starts_with("\\w") || rest.starts_with("\\s"))
    return rest.substr(0, 2);
  if (!rest.starts_with('[') || rest.starts_with("[^")) return {};
  for (size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (static_cast<unsigned char>(c) >= 0x80) return {};
    if (c == ']' && i > 1) return rest.substr(0, i + 1);
    if (c == '[') {
      // A named class, or a "[" that only looks like one: left to the regex.
      return {};
    } else if (c == '\\') {
      // An escaped punctuation mark, or \d, \w, \s; no \x, \p or negation.
      if (i + 1 >= rest.size()) return {};
      const char e = rest[i + 1];
      if (std::isalnum(static_cast<unsigned char>(e)) && e != 'd' && e != 'w' && e != 's')
        return {};
      ++i;
    }
  }
  return {};
}

// The fewest repeats a quantifier at the start of `rest` asks for, and its
// length; none when it is not "{n}", "{n,}" or "{n,m}".
std::optional<std::pair<size_t, size_t>> fewest_repeats(std::string_view rest) {
  if (!rest.starts_with('{')) return std::nullopt;
  const size_t close = rest.find('}');
  if (close == npos) return std::nullopt;
  size_t n = 0;
  const auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + close, n);
  if (error != std::errc{} || end == rest.data() + 1) return std::nullopt;
  const std::string_view tail(end, static_cast<size_t>(rest.data() + close - end));
  if (!tail.empty() && (tail[0] != ',' || tail.substr(1).find_first_not_of("0123456789") != npos))
    return std::nullopt;
  return std::pair(n, close + 1);
}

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
  const std::string_view cls = class_at(rest);
  if (cls.empty()) return std::nullopt;
  rest.remove_prefix(cls.size());
  const auto repeats = fewest_repeats(rest);
  if (!repeats || repeats->first < kShortestRun) return std::nullopt;
  rest.remove_prefix(repeats->second);
  if (!rest.empty() && rest != "$" && rest != "\\b") return std::nullopt;
  // Which ASCII bytes the class holds, as the regex reads it.
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(std::string(cls), options);
  if (!re.ok()) return std::nullopt;
  std::array<bool, 128> bytes{};
  for (unsigned c = 0; c < bytes.size(); ++c)
    bytes[c] = RE2::FullMatch(std::string(1, static_cast<char>(c)), re);
  if (bytes['\n'] || bytes['\r']) return std::nullopt;
  return ClassRun(bytes, repeats->first);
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
