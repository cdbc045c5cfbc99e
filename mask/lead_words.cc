#include "mask/lead_words.h"

#include <re2/re2.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/cpu.h"
#include "mask/patterns.h"

namespace mask {
namespace {

constexpr size_t npos = std::string_view::npos;

// A word (lower case; "-----BEGIN " as it is written) found by a pair of its
// letters at `pair_at`.
struct Spelling {
  std::string_view word;
  size_t pair_at;
};

// Three letters of a word, rarer in code and prose than its first ones: a
// pair and the letter before it or the one after the next; and the
// spellings they stand in, each with where the pair stands in it.
struct Pair {
  char first, second;
  char third;
  bool third_before;  // else two after the pair's first
  std::array<Spelling, 9> spellings;
};

constexpr std::string_view kBegin = "-----BEGIN ";

constexpr std::array<Pair, 8> kPairs = {{
    {'s', 'w', 's', true, {{{"password", 3}, {"passwd", 3}}}},
    {'p', 'w', 'd', false, {{{"pwd", 0}}}},
    {'c', 'r', 'e', false, {{{"secret", 2}, {"credential", 0}}}},
    {'o', 'k', 'e', false, {{{"token", 1}}}},
    {'e',
     'y',
     'k',
     true,
     {{{"apikey", 4},
       {"api_key", 5},
       {"api-key", 5},
       {"accesskey", 7},
       {"access_key", 8},
       {"access-key", 8},
       {"privatekey", 8},
       {"private_key", 9},
       {"private-key", 9}}}},
    {'b', 'e', 'a', false, {{{"bearer", 0}}}},
    {'g', 'i', 'o', true, {{{"login", 2}}}},
    {'-', '-', '-', false, {{{kBegin, 0}}}},
}};

char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool spelled_at(std::string_view text, size_t from, std::string_view word) {
  if (from + word.size() > text.size()) return false;
  if (word == kBegin) return text.substr(from, word.size()) == word;
  for (size_t k = 0; k < word.size(); ++k)
    if (lowered(text[from + k]) != word[k]) return false;
  return true;
}

// Bytes that lower to the three letters; with 0x20 set, "\r" reads as "-",
// which the spelling then tells apart.
bool is_pair_at(std::string_view text, size_t at, const Pair& p) {
  if (at + 1 >= text.size() || (text[at] | 0x20) != p.first || (text[at + 1] | 0x20) != p.second)
    return false;
  if (p.third_before) return at > 0 && (text[at - 1] | 0x20) == p.third;
  return at + 2 < text.size() && (text[at + 2] | 0x20) == p.third;
}

// How much is read at a time.
constexpr size_t kBlock = 4096;
// The most bytes a word takes, spelled with the long s and the Kelvin sign.
constexpr size_t kLongestWord = 16;
// A word found is given once no word found later can begin before it.
constexpr size_t kGiveAfter = 2 * kLongestWord;

// A pair's place: where it begins and which of kPairs it is.
using PairAt = std::pair<size_t, size_t>;

// The letter triples whose pair begins in [i, end) (i > 0), sixteen places
// at a time while the bytes around them can be read; gives where it stopped.
#if defined(__x86_64__)
size_t pairs_sse2(std::string_view text, size_t i, size_t end, std::vector<PairAt>& out) {
  const __m128i fold = _mm_set1_epi8(0x20);
  const auto load = [&](size_t at) {
    return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)), fold);
  };
  for (; i + 18 <= end && i + 18 <= text.size(); i += 16) {
    const __m128i before = load(i - 1), a = load(i), b = load(i + 1), after = load(i + 2);
    __m128i hits[kPairs.size()];
    __m128i any = _mm_setzero_si128();
    for (size_t k = 0; k < kPairs.size(); ++k) {
      const Pair& p = kPairs[k];
      hits[k] =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(p.first)),
                                      _mm_cmpeq_epi8(b, _mm_set1_epi8(p.second))),
                        _mm_cmpeq_epi8(p.third_before ? before : after, _mm_set1_epi8(p.third)));
      any = _mm_or_si128(any, hits[k]);
    }
    if (_mm_movemask_epi8(any) == 0) continue;
    for (size_t k = 0; k < kPairs.size(); ++k)
      for (auto m = static_cast<unsigned>(_mm_movemask_epi8(hits[k])); m != 0; m &= m - 1)
        out.emplace_back(i + static_cast<size_t>(__builtin_ctz(m)), k);
  }
  return i;
}

// The same, thirty-two places at a time, where the processor can, while
// the bytes around them can be read (past `end` if need be). Each
// pair is one bit of a byte: a byte of the text is looked up by its two
// halves in tables that give the pairs whose letter it is, once for each of
// the three letters, and the places where a bit stays set in all three are
// the triples.
struct PairTables {
  alignas(32) std::array<uint8_t, 32> low[3], high[3];  // each half-table twice
};

// Letter n of a pair: its first, its second, its third.
constexpr char letter(const Pair& p, int n) {
  return n == 0 ? p.first : n == 1 ? p.second : p.third;
}

// The tables for the first, the second and a third letter that stands
// before the pair (or, `after`, two places after its first).
constexpr PairTables pair_tables(bool after) {
  PairTables t{};
  for (size_t k = 0; k < kPairs.size(); ++k) {
    for (int n = 0; n < 3; ++n) {
      if (n == 2 && kPairs[k].third_before == after) continue;
      const auto c = static_cast<uint8_t>(letter(kPairs[k], n));
      for (size_t lane : {size_t{0}, size_t{16}}) {
        t.low[n][lane + (c & 0x0F)] |= static_cast<uint8_t>(1u << k);
        t.high[n][lane + (c >> 4)] |= static_cast<uint8_t>(1u << k);
      }
    }
  }
  return t;
}
constexpr PairTables kBefore = pair_tables(false), kAfter = pair_tables(true);
static_assert(kPairs.size() <= 8, "a pair is a bit of a byte");

__attribute__((target("avx2"))) __m256i pairs_of(__m256i v, const std::array<uint8_t, 32>& low,
                                                 const std::array<uint8_t, 32>& high) {
  const __m256i halves = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(v, halves);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), halves);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(low.data())), lo),
      _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(high.data())), hi));
}

__attribute__((target("avx2"))) size_t pairs_avx2(std::string_view text, size_t i, size_t end,
                                                  std::vector<PairAt>& out) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  const auto load = [&](size_t at) __attribute__((target("avx2"))) {
    return _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + at)),
                           fold);
  };
  // The last read of a block may reach past its end, where the text goes
  // on: only the places before the end are taken.
  for (; i < end && i + 34 <= text.size(); i += 32) {
    const __m256i a = load(i), b = load(i + 1);
    __m256i found = _mm256_and_si256(pairs_of(a, kBefore.low[0], kBefore.high[0]),
                                     pairs_of(b, kBefore.low[1], kBefore.high[1]));
    const __m256i zero = _mm256_setzero_si256();
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(found, zero)) == -1) continue;
    found = _mm256_and_si256(found,
                             _mm256_or_si256(pairs_of(load(i - 1), kBefore.low[2], kBefore.high[2]),
                                             pairs_of(load(i + 2), kAfter.low[2], kAfter.high[2])));
    auto places = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(found, zero)));
    if (end - i < 32) places &= (1u << (end - i)) - 1;
    if (places == 0) continue;
    alignas(32) uint8_t bits[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), found);
    for (; places != 0; places &= places - 1) {
      const auto j = static_cast<size_t>(__builtin_ctz(places));
      for (unsigned m = bits[j]; m != 0; m &= m - 1)
        out.emplace_back(i + j, static_cast<size_t>(__builtin_ctz(m)));
    }
  }
  return i;
}

#endif

// Whether [from, to) holds the first byte of the long s or of the Kelvin sign.
bool may_fold(std::string_view text, size_t from, size_t to) {
  const std::string_view part = text.substr(from, to - from);
  return part.find('\xC5') != npos || part.find('\xE2') != npos;
}

}  // namespace

LeadWords::LeadWords(std::string_view text) : text_(text) {}

void LeadWords::add(size_t from, size_t to) {
  found_.push_back({from, to});
  sorted_ = false;
}

// Reads the next block: every pair that begins in it, checked against the
// spellings it stands in; or, where a letter that folds to ASCII stands in
// it or just past it, the pattern over the block and a word's length around.
void LeadWords::read_block() {
  const size_t end = std::min(text_.size(), read_ + kBlock);
  if (may_fold(text_, read_, std::min(text_.size(), end + 2))) {
    const size_t from = read_ > kLongestWord ? read_ - kLongestWord : 0;
    const size_t to = std::min(text_.size(), end + kLongestWord);
    re2::StringPiece m;
    for (size_t at = from;
         at < to && multiline_lead_pattern().Match(text_, at, to, RE2::UNANCHORED, &m, 1);) {
      const size_t word = static_cast<size_t>(m.data() - text_.data());
      if (word >= end) break;
      add(word, word + m.size());
      at = word + std::max<size_t>(m.size(), 1);
    }
    read_ = end;
    return;
  }
  pairs_.clear();
  size_t i = read_;
  const auto one_by_one = [&](size_t to) {
    for (; i < to; ++i)
      for (size_t k = 0; k < kPairs.size(); ++k)
        if (is_pair_at(text_, i, kPairs[k])) pairs_.emplace_back(i, k);
  };
  // The wide reads look one byte back.
  one_by_one(std::min<size_t>(end, 1));
#if defined(__x86_64__)
  if (orvo::cpu_has_avx2()) i = pairs_avx2(text_, i, end, pairs_);
  i = pairs_sse2(text_, i, end, pairs_);
#endif
  one_by_one(end);
  for (const auto& [at, pair] : pairs_)
    for (const Spelling& s : kPairs[pair].spellings) {
      if (s.word.empty()) break;  // the spellings fill the front of the list
      if (at < s.pair_at) continue;
      const size_t from = at - s.pair_at;
      if (spelled_at(text_, from, s.word)) add(from, from + s.word.size());
    }
  read_ = end;
}

std::optional<LeadWords::Word> LeadWords::next() {
  for (;;) {
    if (given_ < found_.size()) {
      if (!sorted_) {
        // Once for each block read, not for each word given.
        const auto rest = found_.begin() + static_cast<ptrdiff_t>(given_);
        std::sort(rest, found_.end(), [](const Word& x, const Word& y) {
          return x.from < y.from || (x.from == y.from && x.to < y.to);
        });
        found_.erase(std::unique(rest, found_.end(),
                                 [](const Word& x, const Word& y) {
                                   return x.from == y.from && x.to == y.to;
                                 }),
                     found_.end());
        sorted_ = true;
      }
      if (found_[given_].from + kGiveAfter < read_ || read_ >= text_.size())
        return found_[given_++];
    }
    if (read_ >= text_.size()) return std::nullopt;
    if (given_ == found_.size()) {
      found_.clear();
      given_ = 0;
    }
    read_block();
  }
}

}  // namespace mask
