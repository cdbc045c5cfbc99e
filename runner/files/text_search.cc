#include "runner/files/text_search.h"

#include <string.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/byte_count.h"
#include "base/cpu.h"
#include "base/utf8.h"
#include "mask/line.h"
#include "mask/text.h"
#include "mask/zones.h"
#include "runner/files/search.h"

namespace orvo::files {
namespace {

using Clock = std::chrono::steady_clock;

// Memory for the engines that do the searching; the pattern itself is held
// to the program limit when it is first compiled.
constexpr int64_t kSearchMemory = 64 << 20;

RE2::Options regex_options(int64_t max_mem) {
  RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(max_mem);
  return o;
}

// The pattern that finds, over the whole text with ^ and $ at line ends, a
// match on every line where the pattern matches on its own (and maybe on
// others: each is confirmed on its line); none when only a line-by-line
// search is exact. A line's own end lies before its "\r\n" or "\n": each
// $ outside a class and a quotation becomes "\r?$". The text's own start and
// end cannot be told from a line's there, so patterns that name them (\A, \z,
// the m flag) are searched line by line.
std::optional<std::string> whole_text_pattern(std::string_view pattern) {
  if (pattern.find("\\A") != std::string_view::npos) return std::nullopt;
  if (pattern.find("\\z") != std::string_view::npos) return std::nullopt;
  for (size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (size_t i = at + 2; i < pattern.size() && pattern[i] != ')' && pattern[i] != ':'; ++i)
      if (pattern[i] == 'm') return std::nullopt;
  }
  std::string out = "(?m)";
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\' && pattern.substr(i).starts_with("\\Q")) {  // literal up to \E
      const size_t end = pattern.find("\\E", i + 2);
      const size_t stop = end == std::string_view::npos ? pattern.size() : end + 2;
      out += pattern.substr(i, stop - i);
      i = stop;
    } else if (c == '\\') {
      out += pattern.substr(i, 2);
      i += 2;
    } else if (c == '[') {  // a class, where $ is itself
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') {
        if (pattern[j] == '\\') {
          j += 2;
        } else if (pattern.substr(j).starts_with("[:")) {
          const size_t close = pattern.find(":]", j + 2);
          j = close == std::string_view::npos ? pattern.size() : close + 2;
        } else {
          ++j;
        }
      }
      if (j >= pattern.size()) return std::nullopt;  // not a pattern RE2 took
      out += pattern.substr(i, j + 1 - i);
      i = j + 1;
    } else if (c == '$') {
      out += "(?:\\r?$)";
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A line is a hit when the pattern matches it in the masked text, so that
// what a secret hides never decides one; a text is masked only where it may
// matter. A marker the masking wrote is no text of the file: a match counts
// only where it overlaps none, so every match that counts is made of bytes
// of the text as it stands, on the line (or in the stretch) it is shown on.

// Every marker in a line of a text masked whole, where what the masking
// wrote cannot be told from what the file held.
std::vector<mask::Marker> every_marker(std::string_view line) {
  std::vector<mask::Marker> out;
  mask::add_markers_in(line, 0, out);
  return out;
}

// What may stand before a match on its line, as ^, \b and \B tell it: the
// line's start, a word character, any other character.
constexpr std::array<std::string_view, 3> kBefore = {"", "a", " "};

// Whether the pattern may match an empty stretch somewhere on a line.
bool may_match_empty(const RE2& re) {
  for (std::string_view before : kBefore)
    for (std::string_view after : kBefore) {
      const std::string text = std::string(before) + std::string(after);
      if (re.Match(text, before.size(), before.size(), RE2::ANCHOR_BOTH, nullptr, 0)) return true;
    }
  return false;
}

// The bytes a match may begin with after `before`, added to `bytes`; false
// when they cannot be told.
bool add_first_bytes(std::string_view pattern, std::string_view before,
                     std::array<bool, 256>& bytes) {
  // The pattern after the character, as a group; a quotation left open
  // would take in the group's end.
  std::string wrapped = std::string(before) + "(?:" + std::string(pattern) + ")";
  auto re = std::make_unique<RE2>(wrapped, regex_options(kSearchMemory));
  if (!re->ok()) {
    wrapped.insert(wrapped.size() - 1, "\\E");
    re = std::make_unique<RE2>(wrapped, regex_options(kSearchMemory));
    if (!re->ok()) return false;
  }
  std::string min, max;
  if (!re->PossibleMatchRange(&min, &max, 10)) return false;
  // Every match is `before` and then a rest r with min <= before + r <= max.
  if (max == before) return true;  // only an empty rest
  const size_t n = before.size();
  const unsigned lo = min.size() > n ? static_cast<unsigned char>(min[n]) : 0;
  const unsigned hi =
      max.size() > n && max.starts_with(before) ? static_cast<unsigned char>(max[n]) : 0xFF;
  for (unsigned c = lo; c <= hi; ++c) bytes[c] = true;
  return true;
}

// The bytes a match may begin with, wherever on a line it begins; none when
// the pattern may match an empty stretch or the bytes cannot be told.
std::optional<std::array<bool, 256>> first_bytes_of(std::string_view pattern, const RE2& re) {
  if (may_match_empty(re)) return std::nullopt;
  std::array<bool, 256> bytes{};
  for (std::string_view before : kBefore)
    if (!add_first_bytes(pattern, before, bytes)) return std::nullopt;
  return bytes;
}

// Whether looking for the bytes passes over enough of a text to be worth
// it: not when a letter, a digit or a blank is among them.
bool rare_enough(const std::array<bool, 256>& bytes) {
  for (unsigned c = 0; c < 0x80; ++c)
    if (bytes[c] && (std::isalnum(static_cast<int>(c)) || c == ' ' || c == '\t' || c == '_'))
      return false;
  return true;
}

// A set of bytes looked for with one comparison each.
constexpr size_t kFewBytes = 4;

// How many bytes a set holds.
size_t count_of(const std::array<bool, 256>& bytes) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), true));
}

void choose_scope(Matcher& m, std::string_view pattern) {
  if (m.literals) {
    m.scope = Scope::Literals;
    return;
  }
  // The bytes a match begins with, or those one of which it holds, where
  // they are few and rare: whichever are fewer.
  std::optional<std::array<bool, 256>> chosen;
  if (auto first = first_bytes_of(pattern, *m.line); first && rare_enough(*first)) chosen = first;
  if (const std::string held = required_bytes(pattern, regex_options(kSearchMemory));
      !held.empty()) {
    std::array<bool, 256> bytes{};
    for (const char c : held) bytes[static_cast<unsigned char>(c)] = true;
    if (rare_enough(bytes) && (!chosen || count_of(bytes) <= count_of(*chosen))) chosen = bytes;
  }
  if (!chosen) {
    if ((m.run = class_run_of(pattern))) m.scope = Scope::Run;
    return;
  }
  m.scope = Scope::Bytes;
  m.bytes = *chosen;
  for (unsigned c = 0; c < 256; ++c)
    if (m.bytes[c]) m.few_bytes += static_cast<char>(c);
  if (m.few_bytes.size() > kFewBytes) m.few_bytes.clear();
}

#if defined(__x86_64__)
// The first of N bytes at or after `i`, thirty-two places at a time while
// whole blocks remain; `i` is left past the last block read.
template <size_t N>
__attribute__((target("avx2"))) size_t next_of_few_avx2(std::string_view few, std::string_view text,
                                                        size_t& i) {
  __m256i wanted[N];
  for (size_t k = 0; k < N; ++k) wanted[k] = _mm256_set1_epi8(few[k]);
  for (; i + 32 <= text.size(); i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
    __m256i hit = _mm256_cmpeq_epi8(v, wanted[0]);
    for (size_t k = 1; k < N; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, wanted[k]));
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)); mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return std::string_view::npos;
}
#endif

// The first of a few bytes at or after `from`, or npos, a block of places
// at a time.
size_t next_of_few(std::string_view few, std::string_view text, size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  if (few.size() == 1) {
    const void* at = ::memchr(text.data() + from, few[0], text.size() - from);
    return at == nullptr ? std::string_view::npos
                         : static_cast<size_t>(static_cast<const char*>(at) - text.data());
  }
  size_t i = from;
#if defined(__x86_64__)
  if (cpu_has_avx2()) {
    const size_t at = few.size() == 2   ? next_of_few_avx2<2>(few, text, i)
                      : few.size() == 3 ? next_of_few_avx2<3>(few, text, i)
                                        : next_of_few_avx2<4>(few, text, i);
    if (at != std::string_view::npos) return at;
  }
  __m128i wanted[kFewBytes];
  for (size_t k = 0; k < kFewBytes; ++k)
    wanted[k] = _mm_set1_epi8(few[std::min(k, few.size() - 1)]);
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
    for (size_t k = 1; k < kFewBytes; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < text.size(); ++i)
    if (few.find(text[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}

// The first byte at or after `from` that the table holds, or npos. Bytes
// under 0x80 are passed over eight at a time when the table holds none.
size_t next_byte_of(const std::array<bool, 256>& bytes, std::string_view text, size_t from) {
  const bool high_only = std::none_of(bytes.begin(), bytes.begin() + 0x80, std::identity{});
  size_t i = from;
  if (high_only) {
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      ::memcpy(&word, text.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
    }
  }
  for (; i < text.size(); ++i)
    if (bytes[static_cast<unsigned char>(text[i])]) return i;
  return std::string_view::npos;
}

// The first `limit` characters of a text.
std::string_view first_chars(std::string_view text, size_t limit) {
  size_t i = 0;
  for (size_t n = 0; n < limit && i < text.size(); ++n) utf8::next(text, i);
  return text.substr(0, i);
}

// Where the line holding `at` begins, `pos` being a line's start at or before
// it.
size_t line_start(std::string_view text, size_t pos, size_t at) {
  if (at <= pos) return pos;
  const void* nl = ::memrchr(text.data() + pos, '\n', at - pos);
  return nl == nullptr ? pos : static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

// A match of the whole-text pattern: where it begins (npos for none) and
// ends.
struct Found {
  size_t from = std::string_view::npos, to = std::string_view::npos;
};

// The first match of the whole-text pattern at or after `pos`.
Found whole_match(const Matcher& m, std::string_view text, size_t pos) {
  re2::StringPiece found;
  if (!m.whole->Match(text, pos, text.size(), RE2::UNANCHORED, &found, 1)) return {};
  const auto from = static_cast<size_t>(found.data() - text.data());
  return {from, from + found.size()};
}

// Whether a match of the whole-text pattern is one of the pattern on the
// line, as it is shown, alone: it is when it lies within the shown line (at
// `begin`), and does not end in a "\r" at the text's end. Its bytes are then
// the line's own, and every ^, $, \b and \B in it reads at the line's ends
// what it reads on the line alone: a "\n" or the text's start or end, all no
// word characters, lies beyond them. Each $ was made "\r?$", which a line
// as shown does not read as the pattern does: a $ before a "\r\n" is met
// only by taking in the "\r" or past it, where the shown line has ended, and
// a last line without a "\n" shows the "\r" it may end in.
bool found_on_line_alone(const Found& f, std::string_view text, size_t begin,
                         std::string_view shown) {
  if (f.from < begin || f.to > begin + shown.size()) return false;
  return !(f.to == text.size() && f.to > f.from && text.ends_with('\r'));
}

// The number of the line that begins at `begin`, for places that never go
// back.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  uint64_t at(size_t begin) {
    number_ += count_byte(text_.substr(counted_to_, begin - counted_to_), '\n');
    counted_to_ = begin;
    return number_;
  }

 private:
  std::string_view text_;
  uint64_t number_ = 1;
  size_t counted_to_ = 0;  // line number_ begins here
};

// A line as it is shown: a "\r" before its "\n" is part of its end; the last
// line, with no "\n", keeps one.
std::string_view without_cr(std::string_view line, bool ended) {
  if (ended && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Searches one text, judging each line as the masked text has it; false
// when the search must stop (the hits are full, or late() tells the
// deadline passed). `masked` says the text is masked already.
class TextSearch {
 public:
  TextSearch(const Matcher& m, std::string_view text, HitCollector& hits, bool masked,
             Clock::time_point deadline)
      : m_(m),
        text_(text),
        hits_(hits),
        masked_(masked),
        deadline_(deadline),
        zones_(text),
        lines_(text) {}

  bool late() const { return late_; }

  bool run() {
    if (m_.scope == Scope::Literals) {
      finder_.emplace(*m_.literals);
      // A text holding none of the literals, or not the ones a match needs
      // together, holds no match, masked or not: a match that counts is made
      // of the text's own bytes.
      if (finder_->next(text_, 0) == npos || !finder_->text_may_match()) return true;
    }
    if (masked_ || m_.scope == Scope::Every) return run_lines(0);
    // Each line that may hold a match is looked at: masked where masking
    // may change it, else matched as it stands. A line is matched alone: the
    // lines between are never read by the pattern. Where the lines looked
    // at hold three quarters of the text read so far, matching each alone
    // costs more than one pass of the whole-text pattern over the rest,
    // which follows.
    size_t looked = 0, looked_bytes = 0;
    for (size_t pos = 0; pos < text_.size();) {
      if (out_of_time()) return false;
      if (m_.whole && looked >= kDenseAfter && 4 * looked_bytes > 3 * pos) return run_lines(pos);
      const size_t at = m_.scope == Scope::Literals ? finder_->next(text_, pos)
                        : m_.scope == Scope::Run    ? next_class_run(*m_.run, text_, pos)
                        : !m_.few_bytes.empty()     ? next_of_few(m_.few_bytes, text_, pos)
                                                    : next_byte_of(m_.bytes, text_, pos);
      if (at == npos) return true;
      const size_t begin = line_start(text_, pos, at);
      pos = look_at(begin, at, [&](size_t line, std::string_view raw) {
        return judge_line(line, raw, kNoneFound);
      });
      if (pos == npos) return false;
      if (hits_.file_full()) return true;
      ++looked;
      looked_bytes += pos - begin;
    }
    return true;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  static constexpr size_t kUnknown = npos - 1;
  static constexpr Found kNoneFound{};  // the whole-text pattern was not run
  // Lines looked at one by one before their share of the text is weighed.
  static constexpr size_t kDenseAfter = 64;

  // Whether the deadline has passed, asked once per line looked at and
  // told by the clock once in kLinesPerClock.
  static constexpr unsigned kLinesPerClock = 64;
  bool out_of_time() {
    if (++since_clock_ < kLinesPerClock) return false;
    since_clock_ = 0;
    late_ = Clock::now() >= deadline_;
    return late_;
  }

  // Every line from the line start `from` on, of a text already masked, or
  // of one whose pattern says nothing of where a match lies (or too little to
  // be worth it): the whole-text pattern (or each line) finds the lines it
  // matches as they stand, and each line that masking may change is looked
  // at besides.
  bool run_lines(size_t from) {
    Found found{kUnknown, kUnknown};
    size_t changed_at = kUnknown;
    for (size_t pos = from; pos < text_.size();) {
      if (out_of_time()) return false;
      if (found.from == kUnknown || found.from < pos)
        found = m_.chain   ? Found{next_chain_line(pos), npos}
                : m_.whole ? whole_match(m_, text_, pos)
                           : Found{pos, npos};
      const size_t raw_at = found.from;
      if (changed_at == kUnknown || changed_at < pos)
        changed_at = masked_ ? npos : next_changed(pos);
      const size_t at = std::min(raw_at, changed_at);
      if (at == npos) return true;
      const size_t line = line_start(text_, pos, at);
      // An empty match at the end of a text that ends its last line is on no
      // line: none begins after the last line end.
      if (line == text_.size()) return true;
      pos = look_at(line, at, [&](size_t begin, std::string_view raw) {
        return judge_line(begin, raw, found);
      });
      if (pos == npos) return false;
      if (hits_.file_full()) return true;
    }
    return true;
  }

  // The first line from the line start `pos` on that the chain of classes
  // matches as it is shown, or npos: a line costs the chain a few steps a
  // byte, where a match of the whole-text pattern costs a call into the
  // regex engine for each line it finds.
  size_t next_chain_line(size_t pos) const {
    // Empty lines one after another are told by one answer.
    const bool empty_matches = m_.chain->matches({});
    while (pos < text_.size()) {
      if (text_[pos] == '\n') {
        if (empty_matches) return pos;
        ++pos;
        continue;
      }
      size_t end = text_.find('\n', pos);
      const bool ended = end != npos;
      if (!ended) end = text_.size();
      if (m_.chain->matches(without_cr(text_.substr(pos, end - pos), ended))) return pos;
      pos = end + 1;
    }
    return npos;
  }

  // Looks at the line that begins at `begin` (`at` on it): the stretch
  // holding it, judged whole, or the line itself, judged by
  // `judge(begin, line)` (false when the search must stop). Gives where the
  // next line to look at begins, or npos when the search must stop.
  //
  // A line that a chain of classes does not match as it stands is passed
  // over, masked or not, and whether or not a secret runs across it: masking
  // puts markers in place of some of the text and keeps the rest, so each
  // stretch between markers is a piece of one line of the text, at that
  // line's start or end only where it was there, and a chain reads nothing
  // of a stretch but its bytes and whether it starts or ends its line. Where
  // a stretch of a line masked with others matches, the line it is a piece
  // of matches as it stands, and the whole stretch is judged from there.
  template <class Judge>
  size_t look_at(size_t begin, size_t at, Judge&& judge) {
    size_t end = text_.find('\n', at);
    if (end == npos) end = text_.size();
    if (m_.chain &&
        !m_.chain->matches(without_cr(text_.substr(begin, end - begin), end < text_.size())))
      return end + 1;
    if (const std::optional<mask::Zone> zone = masked_ ? std::nullopt : zones_.zone_at(begin))
      return judge_zone(*zone) ? zone->to : npos;
    return judge(begin, text_.substr(begin, end - begin)) ? end + 1 : npos;
  }

  // Reads the text from the line at `begin` on for the lines that masking
  // may change and the stretches where a secret may run across lines.
  void read_in_bulk(size_t begin) {
    bulk_ = true;
    zones_.read_whole();
    changeable_ = mask::changeable_lines(text_, begin);
  }

  // Whether masking may change the line `raw` that begins at `begin`, for
  // lines that never go back. Asked of many lines, the rest of the text is
  // read for such lines, and for the stretches, a block of bytes at a time.
  bool may_change(size_t begin, std::string_view raw) {
    if (!bulk_ && ++asked_ > kAskedBeforeBulk) read_in_bulk(begin);
    if (!bulk_) return mask::line_may_change(raw);
    while (next_changeable_ < changeable_.size() && changeable_[next_changeable_] < begin)
      ++next_changeable_;
    return next_changeable_ < changeable_.size() && changeable_[next_changeable_] == begin;
  }

  // A place at or after `pos` on the next line that masking may change: one
  // that lies where a secret may run across lines, or one whose masking on
  // its own may change it. The whole text is read for them at once. A chain
  // of classes finds the lines of the second kind that it may match itself
  // (see look_at).
  size_t next_changed(size_t pos) {
    if (m_.chain) {
      const std::optional<mask::Zone> z = zones_.first_ending_after(pos);
      return z ? std::max(z->from, pos) : npos;
    }
    if (!bulk_) read_in_bulk(0);
    while (next_changeable_ < changeable_.size() && changeable_[next_changeable_] < pos)
      ++next_changeable_;
    size_t at = next_changeable_ < changeable_.size() ? changeable_[next_changeable_] : npos;
    if (const std::optional<mask::Zone> z = zones_.first_ending_after(pos))
      at = std::min(at, std::max(z->from, pos));
    return at;
  }

  // One line where no secret runs across lines: masked on its own when
  // masking may change it, and matched on its own in every case but one: a
  // line that masking leaves as it is, where the whole-text pattern's match
  // `found` lies within the line as it is shown. Elsewhere what that pattern
  // found only says which lines to look at: a pattern may still reach past a
  // line end ("\C" takes any byte), and a hit must never rest on the text of
  // the next line, which may be a secret's.
  // A chain of classes has matched the line as it stands (see look_at).
  bool judge_line(size_t begin, std::string_view raw, const Found& found) {
    const bool ended = begin + raw.size() < text_.size();
    const std::string_view shown = without_cr(raw, ended);
    const bool changes = !masked_ && may_change(begin, raw);
    if (!changes && !masked_) {
      if (m_.chain || found_on_line_alone(found, text_, begin, shown) || m_.matches(shown))
        return hits_.add(lines_.at(begin), shown);
      return true;
    }
    mask::Traced traced;
    std::vector<mask::Marker> markers;
    std::string_view line = raw;
    if (changes) {
      traced = mask::mask_traced(raw);
      markers = traced.trace.markers(traced.masked.text);
      line = traced.masked.text;
    } else if (masked_) {
      markers = every_marker(line);
    }
    line = without_cr(line, ended);
    if (!m_.line_matches(line, markers)) return true;
    return hits_.add(lines_.at(begin), line);
  }

  // A stretch where a secret may run across lines: masked whole, each of
  // its masked lines numbered as the line it begins on. Where a replacement
  // wrote more than one masked line for one line, the line is a hit once.
  bool judge_zone(const mask::Zone& z) {
    size_t hit_from = std::string_view::npos;
    for (const mask::MaskedLine& masked : mask::masked_lines(text_.substr(z.from, z.to - z.from))) {
      if (masked.from == hit_from) continue;
      const std::string_view line = without_cr(masked.text, masked.ended);
      if (!m_.line_matches(line, masked.markers)) continue;
      hit_from = masked.from;
      if (!hits_.add(lines_.at(z.from + masked.from), line)) return false;
      if (hits_.file_full()) return true;
    }
    return true;
  }

  const Matcher& m_;
  std::string_view text_;
  HitCollector& hits_;
  bool masked_;
  Clock::time_point deadline_;
  unsigned since_clock_ = kLinesPerClock - 1;  // the first line asks the clock
  bool late_ = false;
  mask::ZoneScanner zones_;
  LineCounter lines_;
  std::optional<RequiredLiterals::Finder> finder_;
  static constexpr size_t kAskedBeforeBulk = 32;
  size_t asked_ = 0;
  bool bulk_ = false;
  std::vector<size_t> changeable_;  // line starts, with bulk_
  size_t next_changeable_ = 0;
};

}  // namespace

bool Matcher::matches(std::string_view text) const {
  if (chain) return chain->matches(text);
  return line->Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

bool Matcher::line_matches(std::string_view text, const std::vector<mask::Marker>& markers) const {
  if (markers.empty()) return matches(text);
  size_t from = 0;
  for (const mask::Marker& marker : markers) {
    if (line->Match(text, from, marker.from, RE2::UNANCHORED, nullptr, 0)) return true;
    from = marker.to;
  }
  return line->Match(text, from, text.size(), RE2::UNANCHORED, nullptr, 0);
}

Result<Matcher> compile_matcher(std::string_view pattern) {
  {
    const RE2 check(pattern, regex_options(kRegexProgramLimit));
    if (!check.ok()) return fail(check.error());
  }
  Matcher m;
  m.line = std::make_unique<RE2>(pattern, regex_options(kSearchMemory));
  if (const auto whole_pattern = whole_text_pattern(pattern)) {
    // As a line holds no line end, a match over the whole text may take in
    // none: it then ends on the line it began on.
    RE2::Options within_lines = regex_options(kSearchMemory);
    within_lines.set_never_nl(true);
    auto whole = std::make_unique<RE2>(*whole_pattern, within_lines);
    if (whole->ok()) m.whole = std::move(whole);
  }
  m.literals = RequiredLiterals::of(pattern, regex_options(kSearchMemory));
  choose_scope(m, pattern);
  m.chain = class_chain_of(pattern);
  return m;
}

bool HitCollector::add(uint64_t number, std::string_view line) {
  if (shown_.empty()) shown_ = shown_of_();
  // No more bytes than characters are wanted: a short line is kept whole.
  const std::string_view text = line.size() <= kHitChars ? line : first_chars(line, kHitChars);
  char digits[24];
  const auto [digits_end, error] = std::to_chars(digits, digits + sizeof digits, number);
  const std::string_view number_text(digits, static_cast<size_t>(digits_end - digits));
  // Made in one piece, each part copied once. The size is given back, not
  // taken from the call: the library may offer more room than asked.
  const size_t size = shown_.size() + number_text.size() + text.size() + 2;
  std::string& hit = lines.emplace_back();
  hit.resize_and_overwrite(size, [&](char* out, size_t) {
    char* at = std::copy(shown_.begin(), shown_.end(), out);
    *at++ = ':';
    at = std::copy(number_text.begin(), number_text.end(), at);
    *at++ = ':';
    std::copy(text.begin(), text.end(), at);
    return size;
  });
  ++in_file_;
  if (lines.size() >= max_) {
    truncated = true;
    return false;
  }
  return true;
}

TextEnd search_text(const Matcher& m, std::string_view text, HitCollector& hits, bool masked,
                    Clock::time_point deadline) {
  TextSearch search(m, text, hits, masked, deadline);
  if (search.run()) return TextEnd::Searched;
  return search.late() ? TextEnd::Late : TextEnd::Full;
}

}  // namespace orvo::files
