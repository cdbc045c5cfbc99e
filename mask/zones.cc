#include "mask/zones.h"

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>

#include <algorithm>
#include <array>

#include "base/cpu.h"
#include "base/utf8.h"
#include "mask/lead_words.h"
#include "mask/next_find.h"
#include "mask/patterns.h"
#include "mask/text.h"
#include "mask/trace.h"
#include "mask/value_reach.h"

namespace mask {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A line that holds something besides white space. Any byte that is not
// ASCII may be white space, so a line of those counts as blank: a stretch
// then reaches further, never less far.
bool is_filled(std::string_view line) {
  return std::ranges::any_of(
      line, [](char c) { return static_cast<unsigned char>(c) < 0x80 && !is_ascii_space(c); });
}

// Past the end of the line holding `at` and its "\n".
size_t line_past(std::string_view text, size_t at) {
  const size_t nl = text.find('\n', at);
  return nl == npos ? text.size() : nl + 1;
}

// The start of the line holding `at`, known not to begin before `floor`.
size_t line_start(std::string_view text, size_t at, size_t floor = 0) {
  const void* nl = at == floor ? nullptr : ::memrchr(text.data() + floor, '\n', at - floor);
  return nl == nullptr ? floor
                       : static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

// The characters of a secret name around its word; any byte that is not
// ASCII may be a letter that folds to one.
bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_quote(char c) {
  return c == '"' || c == '\'';
}

// Past the n-th filled line after the one holding `at`, or the text's end.
size_t filled_lines_after(std::string_view text, size_t at, int n) {
  size_t pos = line_past(text, at);
  while (n > 0 && pos < text.size()) {
    const size_t next = line_past(text, pos);
    if (is_filled(text.substr(pos, next - pos))) --n;
    pos = next;
  }
  return n > 0 ? text.size() : pos;
}

}  // namespace

// How far matches holding the words found in order may reach. What depends
// only on a word's line is kept for the words after it on that line, so
// that a long line full of them is read a bounded number of times.
class ZoneScanner::Reach {
 public:
  explicit Reach(std::string_view text) : text_(text), value_reach_(text) {}

  // None when no match can hold the word.
  std::optional<Zone> of(size_t at, size_t end) {
    switch (text_[at]) {
      case '-':  // a private key runs to its end line or the text's end
        return Zone{start_of(at), text_.size()};
      case 'b':
      case 'B':  // bearer, blanks, the token
        return Zone{start_of(at), filled_after(at, 1)};
      case 'l':
      case 'L':  // login, blanks, the user, blanks, password, blanks, the password
        return Zone{start_of(at), filled_after(at, 3)};
      default:
        return name(at, end);
    }
  }

 private:
  // A secret name's word at [at, end). Every pattern that takes one begins
  // on its line or, where the name is quoted, after white space, "(" or "="
  // on the filled lines before it; and ends where its value does (on the
  // separator's line, the next value line, a continued line or the lines of
  // a block scalar), within a few filled lines after a quoted name, at the
  // "<" that closes an element's text, or at the quote that closes a value
  // of a tag.
  std::optional<Zone> name(size_t at, size_t end) {
    if (at >= run_last_) {
      // The run of name characters around the word, read once for all the
      // words in it, and how far a value after it reaches.
      run_first_ = at;
      while (run_first_ > 0 && is_name_byte(text_[run_first_ - 1])) --run_first_;
      run_last_ = end;
      while (run_last_ < text_.size() && is_name_byte(text_[run_last_])) ++run_last_;
      const size_t separator = separator_after(run_last_);
      run_reach_ = separator == npos ? npos : value_reach_.of(separator);
    }
    const size_t first = run_first_, last = run_last_;
    const char before = first > 0 ? text_[first - 1] : '\0';
    const char after = last < text_.size() ? text_[last] : '\0';
    const bool quoted = is_quote(before) && is_quote(after);
    const bool tag = before == '<' && after == '>';
    if (!quoted && !tag && run_reach_ == npos) return std::nullopt;
    Zone z{quoted ? filled_before(at) : start_of(at), quoted ? filled_after(at, 5) : past_of(at)};
    if (run_reach_ != npos) z.to = std::max(z.to, run_reach_);
    if (tag) {
      // An element's text runs to the next "<".
      const size_t close = open_angle_.at_or_after(text_, last);
      z.to = std::max(z.to, close == npos ? text_.size() : past_of(close));
    }
    if (quoted) {
      // The value of a tag's attribute begins before the tag's ">" and ends
      // at its quote, which may lie past it.
      const size_t gt = close_angle_.at_or_after(text_, last);
      if (gt == npos) return Zone{z.from, text_.size()};
      z.to = std::max(z.to, past_of(gt));
      for (NextFind* q : {&double_quote_, &single_quote_}) {
        const size_t close = q->at_or_after(text_, gt);
        if (close != npos) z.to = std::max(z.to, past_of(close));
      }
    }
    return z;
  }

  // The separator that may follow a name that ends at `at`: past marks, a
  // quote and white space, a ":" or "="; npos for none.
  size_t separator_after(size_t at) const {
    while (at < text_.size()) {
      const char c = text_[at];
      if (std::string_view("*_`\"' \t\n\v\f\r").find(c) != npos) {
        ++at;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        size_t next = at;
        if (!utf8::is_white_space(utf8::next(text_, next))) return npos;
        at = next;
      } else {
        return c == ':' || c == '=' ? at : npos;
      }
    }
    return npos;
  }

  // Moves the line kept to the one holding `at`.
  void to_line_of(size_t at) {
    if (at >= line_ && at < past_) return;
    line_ = line_start(text_, at, at >= past_ ? past_ : 0);
    past_ = line_past(text_, at);
    before_ = npos;
    after_.fill(npos);
  }
  size_t start_of(size_t at) {
    to_line_of(at);
    return line_;
  }
  size_t past_of(size_t at) {
    const size_t nl = newline_.at_or_after(text_, at);
    return nl == npos ? text_.size() : nl + 1;
  }

  size_t filled_after(size_t at, int n) {
    to_line_of(at);
    size_t& kept = after_[static_cast<size_t>(n)];
    if (kept == npos) kept = filled_lines_after(text_, at, n);
    return kept;
  }

  // The start of the second filled line before the one holding `at`, or 0.
  size_t filled_before(size_t at) {
    to_line_of(at);
    if (before_ != npos) return before_;
    size_t start = line_;
    for (int n = 2; n > 0 && start > 0;) {
      const size_t before = line_start(text_, start - 1);
      if (is_filled(text_.substr(before, start - before))) --n;
      start = before;
    }
    before_ = start;
    return start;
  }

  std::string_view text_;
  size_t line_ = 0, past_ = 0;  // the line kept
  size_t before_ = npos;
  size_t run_first_ = 0, run_last_ = 0;  // the name run last read
  size_t run_reach_ = npos;              // how far a value after it reaches, npos for none
  ValueReach value_reach_;
  std::array<size_t, 6> after_{};
  NextFind newline_{"\n"}, open_angle_{"<"}, close_angle_{">"}, double_quote_{"\""},
      single_quote_{"'"};
};

// A stretch to the list kept in order, joined with those it overlaps. Two
// that only meet stay apart: no match crosses from one into the other, and
// names each with its value on its own line are masked a line at a time.
void ZoneScanner::add(Zone z) {
  auto it = std::ranges::upper_bound(zones_, z.from, {}, &Zone::to);
  if (it == zones_.end() || it->from >= z.to) {
    zones_.insert(it, z);
    return;
  }
  it->from = std::min(it->from, z.from);
  it->to = std::max(it->to, z.to);
  const auto next = it + 1;
  auto joined = next;
  while (joined != zones_.end() && joined->from < it->to) {
    it->to = std::max(it->to, joined->to);
    ++joined;
  }
  zones_.erase(next, joined);
}

ZoneScanner::ZoneScanner(std::string_view text)
    : text_(text),
      reach_(std::make_unique<Reach>(text)),
      words_(std::make_unique<LeadWords>(text)) {}
ZoneScanner::~ZoneScanner() = default;

void ZoneScanner::scan_to(size_t stop) {
  while (scanned_ < stop && scanned_ < text_.size()) {
    if (!pending_) pending_ = words_->next();
    if (!pending_) {
      scanned_ = text_.size();
      break;
    }
    if (pending_->from >= stop) {
      // Kept for the next call that asks further.
      scanned_ = stop;
      break;
    }
    if (const std::optional<Zone> z = reach_->of(pending_->from, pending_->to)) add(*z);
    scanned_ = pending_->from + 1;  // words are given in the order they begin
    pending_.reset();
  }
}

// A word on a line after the second filled line after the one holding
// `at` reaches back no further than the line after `at`'s.
size_t ZoneScanner::no_reach_back_past(size_t at) {
  return filled_lines_after(text_, at, 2);
}

// The stretch that ends after `at`, if any.
std::vector<Zone>::const_iterator ZoneScanner::ending_after(size_t at) const {
  return std::ranges::upper_bound(zones_, at, {}, &Zone::to);
}

std::optional<Zone> ZoneScanner::zone_at(size_t at) {
  if (scanned_ < text_.size()) scan_to(no_reach_back_past(at));
  auto it = ending_after(at);
  if (it == zones_.end() || it->from > at) return std::nullopt;
  // Words further on may join the stretch and move its end.
  for (size_t to = it->to;;) {
    scan_to(to >= text_.size() ? text_.size() : no_reach_back_past(to));
    it = ending_after(at);
    if (it->to == to) break;
    to = it->to;
  }
  return *it;
}

std::optional<Zone> ZoneScanner::first_ending_after(size_t at) {
  scan_to(text_.size());
  const auto it = ending_after(at);
  if (it == zones_.end()) return std::nullopt;
  return *it;
}

std::vector<Zone> multiline_zones(std::string_view text) {
  ZoneScanner scanner(text);
  scanner.scan_to(text.size());
  return scanner.zones_;
}

namespace {

// A URL's user, ":", a password and "@" after "://": the bytes each may
// hold. A byte that is not ASCII may or may not be white space; taken as
// part of a run, it can only make the test say yes where the pattern would not.
bool in_url_user(char c) {
  return !is_ascii_space(c) && c != '/' && c != ':' && c != '@' && c != '"' && c != '\'' &&
         c != '<' && c != '>';
}
bool in_url_password(char c) {
  return c == ':' || c == '@' || in_url_user(c);
}

// Whether a URL's password may follow the "://" at `at`.
bool url_password_at(std::string_view line, size_t at) {
  size_t i = at + 3;
  const size_t user = i;
  while (i < line.size() && in_url_user(line[i])) ++i;
  if (i == user || i == line.size() || line[i] != ':') return false;
  const size_t password = ++i;
  for (; i < line.size() && in_url_password(line[i]); ++i)
    if (line[i] == '@' && i > password) return true;
  return false;
}

// Whether `word` ends at `end` in `line`.
bool ends_at(std::string_view line, size_t end, std::string_view word) {
  return end >= word.size() && line.substr(end - word.size(), word.size()) == word;
}

// What line_may_change looks at in a byte: whether it belongs to a Base64
// run, and whether it may begin or end something it looks for, or is a blank.
constexpr uint8_t kBase64Byte = 1, kMarkedByte = 2;
constexpr std::array<uint8_t, 256> kByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
        c == '/')
      kinds[c] |= kBase64Byte;
    if (c == ':' || c == 'A' || c == '-' || c == '_' || c == ' ' || (c >= '\t' && c <= '\r'))
      kinds[c] |= kMarkedByte;
  }
  return kinds;
}();

// A Base64 run is masked from 40 characters on.
constexpr size_t kLongRun = 40;
// A credentials line has four colons before its password and no blank.
constexpr size_t kCredentialColons = 4;

}  // namespace

bool line_may_change(std::string_view line) {
  // Outside every stretch a line holds no secret name and no leading word:
  // what may be masked is a URL's password, a credentials line, a cloud key,
  // a vendor token or a Base64 run. One pass looks for them all.
  size_t colons = 0, run = 0;
  bool blank = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const uint8_t kind = kByteKinds[static_cast<unsigned char>(c)];
    run = (kind & kBase64Byte) ? run + 1 : 0;
    if (run >= kLongRun) return true;
    if (!(kind & kMarkedByte)) continue;
    switch (c) {
      case ':':
        ++colons;
        if (line.substr(i, 3) == "://" && url_password_at(line, i)) return true;
        break;
      case 'A':
        if (i + 1 < line.size() && (line[i + 1] == 'K' || line[i + 1] == 'S') &&
            (line.substr(i, 4) == "AKIA" || line.substr(i, 4) == "ASIA"))
          return true;
        break;
      case '-':
        if (i == 0) break;
        switch (line[i - 1]) {
          case 'k':
            if (ends_at(line, i + 1, "sk-")) return true;
            break;
          case 't':
            if (ends_at(line, i + 1, "glpat-")) return true;
            break;
          case 'b':
          case 'p':
            if (ends_at(line, i + 1, "xoxb-") || ends_at(line, i + 1, "xoxp-")) return true;
            break;
          default:
            break;
        }
        break;
      case '_':
        if (i > 0 && line[i - 1] == 'p' && ends_at(line, i + 1, "ghp_")) return true;
        break;
      default:
        // The "\r" of a "\r\n" line end is no blank.
        if (c != '\r' || i + 1 < line.size()) blank = true;
        break;
    }
  }
  return colons >= kCredentialColons && !blank;
}

namespace {

// Where line_may_change may say yes, as bytes: a colon (of a URL or a
// credentials line), the letters that begin a cloud key ("AKI", "ASI") or
// end a vendor token's prefix ("sk-", "at-", "xb-", "xp-", "hp_"), and a
// Base64 run long enough to be masked. Every place is given where one of
// them ends or, for a run, a place in it; `run` carries a run across calls.
#if defined(__x86_64__)
__m128i byte_in(__m128i v, char lo, char hi) {
  return _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, _mm_set1_epi8(lo)), _mm_set1_epi8(hi)), v);
}

size_t changeable_sse2(std::string_view text, size_t i, size_t& run, std::vector<size_t>& out) {
  const auto load = [&](size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
  };
  const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; i >= 2 && i + 18 <= text.size(); i += 16) {
    const __m128i b2 = load(i - 2), b1 = load(i - 1), a = load(i), a1 = load(i + 1),
                  a2 = load(i + 2);
    const __m128i dash = is(a, '-');
    __m128i marked = is(a, ':');
    marked = _mm_or_si128(
        marked, _mm_and_si128(_mm_and_si128(is(a, 'A'), _mm_or_si128(is(a1, 'K'), is(a1, 'S'))),
                              is(a2, 'I')));
    marked = _mm_or_si128(marked, _mm_and_si128(dash, _mm_and_si128(is(b2, 's'), is(b1, 'k'))));
    marked = _mm_or_si128(marked, _mm_and_si128(dash, _mm_and_si128(is(b2, 'a'), is(b1, 't'))));
    marked = _mm_or_si128(
        marked,
        _mm_and_si128(dash, _mm_and_si128(is(b2, 'x'), _mm_or_si128(is(b1, 'b'), is(b1, 'p')))));
    marked =
        _mm_or_si128(marked, _mm_and_si128(is(a, '_'), _mm_and_si128(is(b2, 'h'), is(b1, 'p'))));
    for (auto m = static_cast<unsigned>(_mm_movemask_epi8(marked)); m != 0; m &= m - 1)
      out.push_back(i + static_cast<size_t>(__builtin_ctz(m)));
    const __m128i base64 = _mm_or_si128(
        _mm_or_si128(byte_in(_mm_or_si128(a, _mm_set1_epi8(0x20)), 'a', 'z'), byte_in(a, '0', '9')),
        _mm_or_si128(is(a, '+'), is(a, '/')));
    const auto in_run = static_cast<unsigned>(_mm_movemask_epi8(base64));
    if (in_run == 0xFFFF) {
      run += 16;
    } else {
      const auto lead = static_cast<size_t>(__builtin_ctz(~in_run));
      if (lead > 0 && run + lead >= kLongRun) out.push_back(i);
      run = static_cast<size_t>(__builtin_clz(~in_run << 16));
      continue;
    }
    if (run >= kLongRun) out.push_back(i);
  }
  return i;
}

// The same, thirty-two places at a time, where the processor can.
// A byte thirty-two times, made once: the compiler would rather make each
// again from a number every time round the loop, which costs more than
// reading it back from where it was kept.
__attribute__((target("avx2"))) __m256i splat_avx2(char c) {
  __m256i v = _mm256_set1_epi8(c);
  asm("" : "+x"(v));
  return v;
}

__attribute__((target("avx2"))) __m256i equal_avx2(__m256i v, __m256i c) {
  return _mm256_cmpeq_epi8(v, c);
}

// Whether each byte lies in [lo, hi].
__attribute__((target("avx2"))) __m256i within_avx2(__m256i v, __m256i lo, __m256i hi) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(v, lo), hi), v);
}

__attribute__((target("avx2"))) size_t changeable_avx2(std::string_view text, size_t i, size_t& run,
                                                       std::vector<size_t>& out) {
  const auto load = [&](size_t at) __attribute__((target("avx2"))) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + at));
  };
  const __m256i colon = splat_avx2(':'), dash_ = splat_avx2('-'), under = splat_avx2('_'),
                big_a = splat_avx2('A'), big_k = splat_avx2('K'), big_s = splat_avx2('S'),
                big_i = splat_avx2('I'), small_s = splat_avx2('s'), small_k = splat_avx2('k'),
                small_a = splat_avx2('a'), small_t = splat_avx2('t'), small_x = splat_avx2('x'),
                small_b = splat_avx2('b'), small_p = splat_avx2('p'), small_h = splat_avx2('h'),
                plus = splat_avx2('+'), slash = splat_avx2('/'), fold = splat_avx2(0x20),
                small_z = splat_avx2('z'), zero = splat_avx2('0'), nine = splat_avx2('9');
  for (; i >= 2 && i + 34 <= text.size(); i += 32) {
    const __m256i b2 = load(i - 2), b1 = load(i - 1), a = load(i), a1 = load(i + 1),
                  a2 = load(i + 2);
    const __m256i dash = equal_avx2(a, dash_);
    __m256i marked = equal_avx2(a, colon);
    marked = _mm256_or_si256(
        marked, _mm256_and_si256(
                    _mm256_and_si256(equal_avx2(a, big_a),
                                     _mm256_or_si256(equal_avx2(a1, big_k), equal_avx2(a1, big_s))),
                    equal_avx2(a2, big_i)));
    marked = _mm256_or_si256(
        marked,
        _mm256_and_si256(dash, _mm256_and_si256(equal_avx2(b2, small_s), equal_avx2(b1, small_k))));
    marked = _mm256_or_si256(
        marked,
        _mm256_and_si256(dash, _mm256_and_si256(equal_avx2(b2, small_a), equal_avx2(b1, small_t))));
    const __m256i p_before = equal_avx2(b1, small_p);
    marked = _mm256_or_si256(
        marked, _mm256_and_si256(
                    dash, _mm256_and_si256(equal_avx2(b2, small_x),
                                           _mm256_or_si256(equal_avx2(b1, small_b), p_before))));
    marked = _mm256_or_si256(marked,
                             _mm256_and_si256(equal_avx2(a, under),
                                              _mm256_and_si256(equal_avx2(b2, small_h), p_before)));
    for (auto m = static_cast<unsigned>(_mm256_movemask_epi8(marked)); m != 0; m &= m - 1)
      out.push_back(i + static_cast<size_t>(__builtin_ctz(m)));
    const __m256i base64 =
        _mm256_or_si256(_mm256_or_si256(within_avx2(_mm256_or_si256(a, fold), small_a, small_z),
                                        within_avx2(a, zero, nine)),
                        _mm256_or_si256(equal_avx2(a, plus), equal_avx2(a, slash)));
    const auto in_run = static_cast<unsigned>(_mm256_movemask_epi8(base64));
    if (in_run == 0xFFFFFFFFu) {
      run += 32;
      if (run >= kLongRun) out.push_back(i);
      continue;
    }
    const auto lead = static_cast<size_t>(__builtin_ctz(~in_run));
    if (lead > 0 && run + lead >= kLongRun) out.push_back(i);
    run = static_cast<size_t>(__builtin_clz(~in_run));
  }
  return i;
}

#endif

// Whether every place from places[k] on that lies before `end` is a colon
// no "//" follows: one that only a credentials line makes a place.
bool only_credential_colons(std::string_view text, const std::vector<size_t>& places, size_t k,
                            size_t end) {
  for (; k < places.size() && places[k] < end; ++k)
    if (text[places[k]] != ':' || text.substr(places[k], 3) == "://") return false;
  return true;
}

// Whether a line holds a blank, as line_may_change counts one: a credentials
// line holds none.
bool has_blank(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || (c == '\r' && i + 1 < line.size()))
      return true;
  }
  return false;
}

}  // namespace

std::vector<size_t> changeable_lines(std::string_view text, size_t from) {
  std::vector<size_t> places;
  size_t run = 0;
  size_t i = from;
  // The first bytes, and those the wide reads cannot reach, one at a time.
  const auto one_by_one = [&](size_t to) {
    for (; i < to; ++i) {
      const char c = text[i];
      run = (kByteKinds[static_cast<unsigned char>(c)] & kBase64Byte) ? run + 1 : 0;
      if (run >= kLongRun || c == ':' || c == '-' || c == '_' ||
          (c == 'A' && i + 2 < text.size() && text[i + 2] == 'I'))
        places.push_back(i);
    }
  };
  one_by_one(std::min(text.size(), std::max<size_t>(from, 2)));
#if defined(__x86_64__)
  if (orvo::cpu_has_avx2()) i = changeable_avx2(text, i, run, places);
  i = changeable_sse2(text, i, run, places);
#endif
  one_by_one(text.size());
  // Each line a place is on, once, if line_may_change says so.
  std::sort(places.begin(), places.end());
  std::vector<size_t> lines;
  size_t past = 0;  // the end of the last line looked at
  for (size_t k = 0; k < places.size(); ++k) {
    const size_t at = places[k];
    if (at < past) continue;
    const size_t begin = line_start(text, at);
    const size_t end = std::min(text.find('\n', at), text.size());
    past = end + 1;
    const std::string_view line = text.substr(begin, end - begin);
    if (only_credential_colons(text, places, k, end) && has_blank(line)) continue;
    if (line_may_change(line)) lines.push_back(begin);
  }
  return lines;
}

std::vector<MaskedLine> masked_lines(std::string_view zone) {
  const Traced t = mask_traced(zone);
  const std::string_view masked = t.masked.text;
  const std::vector<Marker> markers = t.trace.markers(masked);
  std::vector<MaskedLine> out;
  size_t marker = 0;  // the first marker not before the line
  for (size_t at = 0; at < masked.size();) {
    size_t nl = masked.find('\n', at);
    const bool ended = nl != npos;
    if (!ended) nl = masked.size();
    std::optional<size_t> from = t.trace.input_line(at);
    // A line end that a replacement wrote itself, or one it kept at the end
    // of the input with its own text after it, begins no line of the input:
    // what follows is still on the line before.
    if (!from || *from >= zone.size()) from = out.back().from;
    MaskedLine& line = out.emplace_back(*from, std::string(masked.substr(at, nl - at)), ended);
    for (; marker < markers.size() && markers[marker].to <= nl; ++marker)
      line.markers.push_back({markers[marker].from - at, markers[marker].to - at});
    at = nl + 1;
  }
  return out;
}

std::string mask_in_parts(std::string_view text) {
  std::string out;
  const auto add_lines = [&](size_t from, size_t to) {
    while (from < to) {
      const size_t end = std::min(line_past(text, from), to);
      std::string_view line = text.substr(from, end - from);
      const bool ended = line.ends_with('\n');
      if (ended) line.remove_suffix(1);
      out += line_may_change(line) ? mask_text(line).text : std::string(line);
      if (ended) out += '\n';
      from = end;
    }
  };
  size_t pos = 0;
  for (const Zone& z : multiline_zones(text)) {
    add_lines(pos, z.from);
    const std::string_view zone = text.substr(z.from, z.to - z.from);
    const std::vector<MaskedLine> lines = masked_lines(zone);
    for (const MaskedLine& line : lines) {
      out += line.text;
      if (line.ended) out += '\n';
    }
    pos = z.to;
  }
  add_lines(pos, text.size());
  return out;
}

}  // namespace mask
