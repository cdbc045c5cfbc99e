#include "mask/lead_words.h"

#include <re2/re2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>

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

// Letter pairs, each rarer in code and prose than a word's first two, and
// the spellings each one stands in.
struct Pair {
  char first, second;
  std::array<Spelling, 9> spellings;
};

constexpr std::string_view kBegin = "-----BEGIN ";

constexpr std::array<Pair, 8> kPairs = {{
    {'s', 'w', {{{"password", 3}, {"passwd", 3}}}},
    {'p', 'w', {{{"pwd", 0}}}},
    {'c', 'r', {{{"secret", 2}, {"credential", 0}}}},
    {'o', 'k', {{{"token", 1}}}},
    {'e',
     'y',
     {{{"apikey", 4},
       {"api_key", 5},
       {"api-key", 5},
       {"accesskey", 7},
       {"access_key", 8},
       {"access-key", 8},
       {"privatekey", 8},
       {"private_key", 9},
       {"private-key", 9}}}},
    {'b', 'e', {{{"bearer", 0}}}},
    {'g', 'i', {{{"login", 2}}}},
    {'-', '-', {{{kBegin, 0}}}},
}};

// The furthest a word begins before its pair.
constexpr size_t kLongestLead = 9;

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

// Bytes that lower to the pair's letters; with 0x20 set, "\r" reads as "-",
// which the spelling then tells apart.
bool is_pair_at(std::string_view text, size_t at, const Pair& p) {
  return at + 1 < text.size() && (text[at] | 0x20) == p.first && (text[at + 1] | 0x20) == p.second;
}

// How much is read at a time: a found word is given once no word found
// later can begin before it.
constexpr size_t kBlock = 256;

}  // namespace

LeadWords::LeadWords(std::string_view text)
    : text_(text), folding_(text.find("\xC5\xBF") != npos || text.find("\xE2\x84\xAA") != npos) {}

void LeadWords::add(size_t from, size_t to) {
  found_.push_back({from, to});
}

// Reads the next block: every pair that begins in it, checked against the
// spellings it stands in.
void LeadWords::read_block() {
  const size_t end = std::min(text_.size(), read_ + kBlock);
  size_t i = read_;
  const auto check = [&](size_t at, const Pair& p) {
    for (const Spelling& s : p.spellings) {
      if (s.word.empty() || at < s.pair_at) continue;
      if (spelled_at(text_, at - s.pair_at, s.word))
        add(at - s.pair_at, at - s.pair_at + s.word.size());
    }
  };
#if defined(__SSE2__)
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i firsts[kPairs.size()], seconds[kPairs.size()];
  for (size_t k = 0; k < kPairs.size(); ++k) {
    firsts[k] = _mm_set1_epi8(kPairs[k].first);
    seconds[k] = _mm_set1_epi8(kPairs[k].second);
  }
  for (; i + 17 <= end && i + 17 <= text_.size(); i += 16) {
    const __m128i a =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i)), fold);
    const __m128i b =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i + 1)), fold);
    __m128i hits[kPairs.size()];
    __m128i any = _mm_setzero_si128();
    for (size_t k = 0; k < kPairs.size(); ++k) {
      hits[k] = _mm_and_si128(_mm_cmpeq_epi8(a, firsts[k]), _mm_cmpeq_epi8(b, seconds[k]));
      any = _mm_or_si128(any, hits[k]);
    }
    if (_mm_movemask_epi8(any) == 0) continue;
    for (size_t k = 0; k < kPairs.size(); ++k)
      for (auto m = static_cast<unsigned>(_mm_movemask_epi8(hits[k])); m != 0; m &= m - 1)
        check(i + static_cast<size_t>(__builtin_ctz(m)), kPairs[k]);
  }
#endif
  for (; i < end; ++i)
    for (const Pair& p : kPairs)
      if (is_pair_at(text_, i, p)) check(i, p);
  read_ = end;
}

std::optional<LeadWords::Word> LeadWords::next() {
  if (folding_) {
    // The pattern, one match after another.
    re2::StringPiece m;
    if (read_ >= text_.size() ||
        !multiline_lead_pattern().Match(text_, read_, text_.size(), RE2::UNANCHORED, &m, 1)) {
      read_ = text_.size();
      return std::nullopt;
    }
    const size_t from = static_cast<size_t>(m.data() - text_.data());
    read_ = from + m.size();
    return Word{from, read_};
  }
  for (;;) {
    // A word found is given once every word that begins before it is found.
    if (given_ < found_.size()) {
      std::sort(found_.begin() + static_cast<ptrdiff_t>(given_), found_.end(),
                [](const Word& x, const Word& y) { return x.from < y.from; });
      if (found_[given_].from + kLongestLead < read_ || read_ >= text_.size())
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
