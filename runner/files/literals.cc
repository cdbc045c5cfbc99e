#include "runner/files/literals.h"

#include <re2/filtered_re2.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>

namespace orvo::files {
namespace {

// Shorter literals are found too often to pass over much.
constexpr size_t kShortestLiteral = 3;

// Whether a flag group ("(?i)", "(?si:") may turn case folding on.
bool may_fold_case(std::string_view pattern) {
  for (size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (size_t i = at + 2; i < pattern.size() && pattern[i] != ')' && pattern[i] != ':'; ++i)
      if (pattern[i] == 'i') return true;
  }
  return false;
}

// Bytes of lowered source text and prose from the most common on; a byte
// not listed is rarer than all of them.
constexpr std::string_view kCommonBytes =
    " etaisnorlcd\n_u(pm)f,h;.*=bg/0y1xv-\"2k#w>{}<:[]'3486579&+\tj!zq|\\%@?$^~`";

// How rare a byte is: the higher, the rarer.
size_t rank(char c) {
  const size_t at = kCommonBytes.find(c);
  return at == std::string_view::npos ? kCommonBytes.size() : at;
}

// Where the literal's two least common bytes stand, the rarer first.
std::pair<size_t, size_t> rarest_bytes(std::string_view literal) {
  std::pair<size_t, size_t> best{0, literal.size() > 1 ? 1 : 0};
  if (rank(literal[best.second]) > rank(literal[best.first])) std::swap(best.first, best.second);
  for (size_t i = 2; i < literal.size(); ++i) {
    if (rank(literal[i]) > rank(literal[best.first])) {
      best.second = best.first;
      best.first = i;
    } else if (rank(literal[i]) > rank(literal[best.second])) {
      best.second = i;
    }
  }
  return best;
}

bool is_lower_letter(char c) {
  return c >= 'a' && c <= 'z';
}

// The byte with A-Z lowered.
char lowered_byte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// The first place at or after `from` where `literal` (lowered) begins in
// `text`, its letters found in either case, or npos. A place is compared
// whole only when both rare bytes stand where the literal has them; sixteen
// places are tried at once.
size_t find_literal(std::string_view text, size_t from, std::string_view literal,
                    std::pair<size_t, size_t> rare) {
  const size_t n = literal.size();
  if (n == 0 || text.size() < n || from > text.size() - n) return std::string_view::npos;
  const char* base = text.data();
  const size_t last = text.size() - n;  // the last place it may begin
  const auto [r1, r2] = rare;
  const char c1 = literal[r1], c2 = literal[r2];
  const auto same_at = [&](size_t at) {
    for (size_t k = 0; k < n; ++k)
      if (lowered_byte(base[at + k]) != literal[k]) return false;
    return true;
  };
  size_t i = from;
#if defined(__SSE2__)
  // Setting 0x20 lowers a letter and makes no other byte a letter.
  const __m128i fold1 = _mm_set1_epi8(is_lower_letter(c1) ? 0x20 : 0);
  const __m128i fold2 = _mm_set1_epi8(is_lower_letter(c2) ? 0x20 : 0);
  const __m128i v1 = _mm_set1_epi8(c1), v2 = _mm_set1_epi8(c2);
  for (; i + 15 <= last; i += 16) {
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + r1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + r2));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_or_si128(b1, fold1), v1), _mm_cmpeq_epi8(_mm_or_si128(b2, fold2), v2))));
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (same_at(at)) return at;
    }
  }
#endif
  for (; i <= last; ++i)
    if (lowered_byte(base[i + r1]) == c1 && lowered_byte(base[i + r2]) == c2 && same_at(i))
      return i;
  return std::string_view::npos;
}

// The longest part of `text` that holds none of `bytes`.
std::string longest_part_without(std::string_view text, std::string_view bytes) {
  std::string_view best;
  for (size_t from = 0; from <= text.size();) {
    const size_t to = std::min(text.find_first_of(bytes, from), text.size());
    if (to - from > best.size()) best = text.substr(from, to - from);
    from = to + 1;
  }
  return std::string(best);
}

// Folded, k also matches the Kelvin sign and s the long s: a literal with
// each written every way, or none when that makes more than a few.
std::optional<std::vector<std::string>> every_folding(std::string_view literal) {
  constexpr size_t kMostFoldings = 4;
  std::vector<std::string> out = {""};
  for (const char c : literal) {
    const std::string_view other = c == 'k' ? "\xE2\x84\xAA" : c == 's' ? "\xC5\xBF" : "";
    const size_t n = out.size();
    if (!other.empty()) {
      if (2 * n > kMostFoldings) return std::nullopt;
      for (size_t i = 0; i < n; ++i) out.push_back(out[i] + std::string(other));
    }
    for (size_t i = 0; i < n; ++i) out[i] += c;
  }
  return out;
}

bool beyond_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::optional<RequiredLiterals> RequiredLiterals::of(std::string_view pattern,
                                                     const RE2::Options& options) {
  // A character given by its code, or written out beyond ASCII, may be one
  // whose lower case is ASCII (the Kelvin sign's is k), which lowering the
  // text's ASCII alone would never find.
  if (pattern.find("\\x") != std::string_view::npos || beyond_ascii(pattern)) return std::nullopt;
  RequiredLiterals out;
  out.filter_ = std::make_unique<re2::FilteredRE2>(static_cast<int>(kShortestLiteral));
  int id = 0;
  if (out.filter_->Add(pattern, options, &id) != RE2::NoError) return std::nullopt;
  std::vector<std::string> atoms;
  out.filter_->Compile(&atoms);
  if (atoms.empty()) return std::nullopt;
  // A pattern that passes with no literal found may match without one.
  std::vector<int> passed;
  out.filter_->AllPotentials({}, &passed);
  if (!passed.empty()) return std::nullopt;
  const bool folds = !options.case_sensitive() || may_fold_case(pattern);
  const auto add = [&out](std::string literal, int atom) {
    out.rare_.push_back(rarest_bytes(literal));
    out.literals_.push_back(std::move(literal));
    out.atom_of_.push_back(atom);
  };
  for (int atom = 0; atom < static_cast<int>(atoms.size()); ++atom) {
    const std::string& literal = atoms[static_cast<size_t>(atom)];
    if (beyond_ascii(literal)) return std::nullopt;
    if (!folds) {
      if (literal.size() < kShortestLiteral) return std::nullopt;
      add(literal, atom);
      continue;
    }
    // Folded, k and s also match the Kelvin sign and the long s, which
    // lowering ASCII leaves alone: what is looked for is the longest part
    // without them, which every match holds as well, or, when that is too
    // short, the literal written each way.
    if (std::string part = longest_part_without(literal, "ks"); part.size() >= kShortestLiteral) {
      add(std::move(part), atom);
      continue;
    }
    if (literal.size() < kShortestLiteral) return std::nullopt;
    std::optional<std::vector<std::string>> foldings = every_folding(literal);
    if (!foldings) return std::nullopt;
    for (std::string& folding : *foldings) add(std::move(folding), atom);
  }
  return out;
}

// The most literals whose bytes are weighed.
constexpr size_t kMostAtoms = 64;

std::string required_bytes(std::string_view pattern, const RE2::Options& options) {
  if (pattern.find("\\x") != std::string_view::npos || beyond_ascii(pattern)) return {};
  re2::FilteredRE2 filter(1);
  int id = 0;
  if (filter.Add(pattern, options, &id) != RE2::NoError) return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  // Each literal is tried without the others: past a few dozen that takes
  // longer than it can save, and a match needs one of so many literals that
  // few of its bytes would stand for them all.
  if (atoms.empty() || atoms.size() > kMostAtoms) return {};
  std::vector<int> passed;
  filter.AllPotentials({}, &passed);
  if (!passed.empty()) return {};
  // Each literal by its least common ASCII byte that is no letter, which no
  // case folding changes (a byte of a character beyond ASCII may differ in
  // the character's other case); none for a literal with no such byte.
  std::vector<char> byte_of(atoms.size(), '\0');
  for (size_t a = 0; a < atoms.size(); ++a)
    for (const char c : atoms[a])
      if (static_cast<unsigned char>(c) < 0x80 && !std::isalpha(static_cast<unsigned char>(c)) &&
          (byte_of[a] == '\0' || rank(c) > rank(byte_of[a])))
        byte_of[a] = c;
  // The literals one of which every match holds: all of them, less each
  // that a match can do without, the most common first (and those with no
  // byte to look for before all).
  std::vector<size_t> order(atoms.size());
  for (size_t a = 0; a < order.size(); ++a) order[a] = a;
  std::ranges::sort(order, [&](size_t x, size_t y) {
    const size_t rx = byte_of[x] == '\0' ? 0 : rank(byte_of[x]) + 1;
    const size_t ry = byte_of[y] == '\0' ? 0 : rank(byte_of[y]) + 1;
    return rx < ry;
  });
  std::vector<bool> needed(atoms.size(), true);
  for (const size_t a : order) {
    // Without it, a match needs one of the rest when the literals found
    // being exactly the others lets none pass.
    needed[a] = false;
    std::vector<int> others;
    for (size_t b = 0; b < atoms.size(); ++b)
      if (!needed[b]) others.push_back(static_cast<int>(b));
    passed.clear();
    filter.AllPotentials(others, &passed);
    if (!passed.empty()) needed[a] = true;
  }
  std::string out;
  for (size_t a = 0; a < atoms.size(); ++a) {
    if (!needed[a]) continue;
    if (byte_of[a] == '\0') return {};
    if (out.find(byte_of[a]) == std::string::npos) out += byte_of[a];
  }
  return out;
}

RequiredLiterals::RequiredLiterals() = default;
RequiredLiterals::RequiredLiterals(RequiredLiterals&&) noexcept = default;
RequiredLiterals& RequiredLiterals::operator=(RequiredLiterals&&) noexcept = default;
RequiredLiterals::~RequiredLiterals() = default;

RequiredLiterals::Finder::Finder(const RequiredLiterals& set)
    : set_(set),
      literals_(set.literals_),
      found_(set.literals_.size(), std::string_view::npos),
      known_(set.literals_.size(), false) {}

size_t RequiredLiterals::Finder::next(std::string_view text, size_t from) {
  size_t first = std::string_view::npos;
  for (size_t k = 0; k < literals_.size(); ++k) {
    if (!known_[k] || (found_[k] != std::string_view::npos && found_[k] < from)) {
      known_[k] = true;
      found_[k] = std::string_view::npos;
      found_[k] = find_literal(text, from, literals_[k], set_.rare_[k]);
    }
    first = std::min(first, found_[k]);
  }
  return first;
}

bool RequiredLiterals::Finder::text_may_match() const {
  std::vector<int> found;
  for (size_t k = 0; k < literals_.size(); ++k)
    if (found_[k] != std::string_view::npos) found.push_back(set_.atom_of_[k]);
  if (found.empty()) return false;
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<int> passed;
  set_.filter_->AllPotentials(found, &passed);
  return !passed.empty();
}

}  // namespace orvo::files
