#include "runner/files/class_chain.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <ranges>
#include <string>
#include <vector>

namespace orvo::files {
namespace {

constexpr size_t npos = std::string_view::npos;

// Bit 0 stands before the chain, so it holds at most this many places.
constexpr size_t kMostPlaces = 63;

// One class as written at the start of `rest`: a class in brackets, \d, \w,
// \s, an escaped punctuation mark or a printable ASCII character that is no
// operator; empty for anything else.
std::string_view atom_at(std::string_view rest) {
  const char c = rest[0];
  if (c == '[') return ascii_class_at(rest);
  if (c == '\\') {
    if (rest.size() < 2) return {};
    const auto e = static_cast<unsigned char>(rest[1]);
    if (e == 'd' || e == 'w' || e == 's' || (e < 0x80 && std::ispunct(e))) return rest.substr(0, 2);
    return {};
  }
  if (c < 0x20 || c > 0x7E || std::string_view(".+*?()[]{}|^$").find(c) != npos) return {};
  return rest.substr(0, 1);
}

}  // namespace

std::optional<std::array<bool, 128>> ascii_bytes_of(std::string_view cls) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(std::string(cls), options);
  if (!re.ok()) return std::nullopt;
  std::array<bool, 128> bytes{};
  for (unsigned c = 0; c < bytes.size(); ++c)
    bytes[c] = RE2::FullMatch(std::string(1, static_cast<char>(c)), re);
  return bytes;
}

std::string_view ascii_class_at(std::string_view rest) {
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

namespace {

// A count at `from`, as the regex reads one: digits, no leading zero; where
// it ends is given in `end`.
std::optional<size_t> count_at(const char* from, const char* limit, const char*& end) {
  size_t n = 0;
  const auto [after, error] = std::from_chars(from, limit, n);
  if (error != std::errc{} || after == from || (*from == '0' && after - from > 1))
    return std::nullopt;
  end = after;
  return n;
}

}  // namespace

std::optional<Repeats> repeats_at(std::string_view rest) {
  if (!rest.starts_with('{')) return std::nullopt;
  const size_t close = rest.find('}');
  if (close == npos) return std::nullopt;
  const char* const end = rest.data() + close;
  const char* after = nullptr;
  const std::optional<size_t> fewest = count_at(rest.data() + 1, end, after);
  if (!fewest) return std::nullopt;
  Repeats r{*fewest, std::nullopt, close + 1};
  if (after == end) {
    r.most = r.fewest;
    return r;
  }
  if (*after != ',') return std::nullopt;
  if (after + 1 == end) return r;
  const std::optional<size_t> most = count_at(after + 1, end, after);
  if (!most || after != end || *most < r.fewest) return std::nullopt;
  r.most = most;
  return r;
}

std::optional<ClassChain> class_chain_of(std::string_view pattern) {
  ClassChain chain;
  std::string_view rest = pattern;
  if (rest.starts_with('^')) {
    chain.at_start_ = true;
    rest.remove_prefix(1);
  }
  std::map<std::string_view, std::array<bool, 128>> known;
  struct Place {
    const std::array<bool, 128>* bytes;
    bool loops, skippable;
  };
  std::vector<Place> places;
  // Classes written, those repeated no times among them: each is asked of
  // the regex once, so a pattern of many is left to the regex.
  size_t written = 0;
  while (!rest.empty()) {
    if (rest == "$") {
      chain.at_end_ = true;
      break;
    }
    const std::string_view atom = atom_at(rest);
    if (atom.empty() || ++written > kMostPlaces) return std::nullopt;
    rest.remove_prefix(atom.size());
    Repeats repeats{1, 1, 0};
    if (!rest.empty()) {
      switch (rest[0]) {
        case '*':
          repeats = {0, std::nullopt, 1};
          break;
        case '+':
          repeats = {1, std::nullopt, 1};
          break;
        case '?':
          repeats = {0, 1, 1};
          break;
        case '{':
          // A "{" the regex reads as itself is left to it.
          if (auto r = repeats_at(rest)) {
            repeats = *r;
          } else {
            return std::nullopt;
          }
          break;
        default:
          break;
      }
    }
    rest.remove_prefix(repeats.length);
    // A quantifier after a quantifier (a lazy one among them) is the regex's.
    if (repeats.length > 0 && !rest.empty() && std::string_view("*+?{").find(rest[0]) != npos)
      return std::nullopt;
    auto found = known.find(atom);
    if (found == known.end()) {
      const auto bytes = ascii_bytes_of(atom);
      if (!bytes) return std::nullopt;
      found = known.emplace(atom, *bytes).first;
    }
    const size_t needed = repeats.most ? *repeats.most : std::max<size_t>(repeats.fewest, 1);
    if (places.size() + needed > kMostPlaces) return std::nullopt;
    // "{n,}": n - 1 places and one that repeats, or one that may be passed
    // over and repeats; "{n,m}": n places and m - n that may be passed over.
    const std::array<bool, 128>* bytes = &found->second;
    if (!repeats.most) {
      for (size_t k = 1; k < repeats.fewest; ++k) places.push_back({bytes, false, false});
      places.push_back({bytes, true, repeats.fewest == 0});
    } else {
      for (size_t k = 0; k < *repeats.most; ++k)
        places.push_back({bytes, false, k >= repeats.fewest});
    }
  }
  // A chain held to the line's end only is read from there backwards: the
  // chain turned round, held to the start of the line turned round. Most
  // lines then end it within a few bytes.
  if (chain.at_end_ && !chain.at_start_) {
    std::reverse(places.begin(), places.end());
    chain.at_start_ = true;
    chain.at_end_ = false;
    chain.backward_ = true;
  }
  for (size_t k = 1; k <= places.size(); ++k) {
    const Place& place = places[k - 1];
    const uint64_t bit = uint64_t{1} << k;
    for (size_t c = 0; c < place.bytes->size(); ++c)
      if ((*place.bytes)[c]) chain.holding_[c] |= bit;
    if (place.loops) chain.loops_ |= bit;
    if (place.skippable) chain.skippable_ |= bit;
  }
  chain.last_ = uint64_t{1} << places.size();
  // An unanchored chain that only one byte can begin, as one that begins
  // with a literal, is looked for by that byte between matches begun.
  if (!chain.at_start_ && !chain.at_end_ && places.size() > 0 && !places[0].skippable) {
    const std::array<bool, 128>& first = *places[0].bytes;
    if (std::count(first.begin(), first.end(), true) == 1)
      chain.entry_ = static_cast<char>(std::ranges::find(first, true) - first.begin());
  }
  // Each run of places that may be passed over: the bit before it and its
  // last place.
  for (size_t k = 1; k <= places.size(); ++k) {
    const uint64_t bit = uint64_t{1} << k;
    if (!(chain.skippable_ & bit)) continue;
    if (!(chain.skippable_ & (bit >> 1))) chain.skips_from_ |= bit >> 1;
    if (k == places.size() || !(chain.skippable_ & (bit << 1))) chain.skips_to_ |= bit;
  }
  return chain;
}

// Every place a match may have reached: the places it reached and, after
// each, those that follow it and may be passed over. Within a run of such
// places the lowest bit reached is carried up to the run's last by one
// subtraction; the run's last bit, set first, stops the borrow there.
uint64_t ClassChain::skipped(uint64_t state) const {
  const uint64_t topped = state | skips_to_;
  return state | (skippable_ & ~((topped - skips_from_) ^ topped));
}

uint64_t ClassChain::taken(uint64_t state, char c) const {
  return ((state << 1) | (state & loops_)) & holding_[static_cast<unsigned char>(c)];
}

template <bool kSkips, bool kAnchored, bool kAtEnd, class Bytes>
bool ClassChain::matches_in(const Bytes& bytes) const {
  const uint64_t begun = skipped(1);
  // Unanchored, a match may begin before every byte.
  const uint64_t fresh = kAnchored ? 0 : begun;
  uint64_t state = begun;
  if (!kAtEnd && (state & last_)) return true;
  for (const char c : bytes) {
    state = taken(state, c);
    if constexpr (kSkips) state = skipped(state);
    state |= fresh;
    if (kAnchored && state == 0) return false;
    if (!kAtEnd && (state & last_)) return true;
  }
  return (state & last_) != 0;
}

template <class Bytes>
bool ClassChain::matches_in(const Bytes& bytes) const {
  // The tests each byte needs, and no other, in the loop.
  const auto with = [&]<bool kSkips, bool kAnchored>() {
    return at_end_ ? matches_in<kSkips, kAnchored, true>(bytes)
                   : matches_in<kSkips, kAnchored, false>(bytes);
  };
  if (skippable_ != 0)
    return at_start_ ? with.template operator()<true, true>()
                     : with.template operator()<true, false>();
  return at_start_ ? with.template operator()<false, true>()
                   : with.template operator()<false, false>();
}

bool ClassChain::matches_from_entries(std::string_view text) const {
  const uint64_t begun = skipped(1);
  uint64_t state = begun;
  for (size_t i = 0; i < text.size(); ++i) {
    // With nothing under way, the bytes before the next that can begin a
    // match leave it so.
    if (state == begun) {
      const void* next = ::memchr(text.data() + i, *entry_, text.size() - i);
      if (next == nullptr) return false;
      i = static_cast<size_t>(static_cast<const char*>(next) - text.data());
    }
    state = skipped(taken(state, text[i])) | begun;
    if (state & last_) return true;
  }
  return false;
}

bool ClassChain::matches(std::string_view text) const {
  if (entry_) return matches_from_entries(text);
  return backward_ ? matches_in(std::ranges::reverse_view(text)) : matches_in(text);
}

}  // namespace orvo::files
