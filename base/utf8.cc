/*
 * Decodes, checks, cuts and builds UTF-8. The walkers rest on next, which moves its index by at
 * least one byte even on a fault, so their loops end on any input. Those that go backward find a
 * start with char_start, then read forward to see whether the character ends where it should. The
 * index given to next must be below the size, since the first byte is read before any check.
 */
#include "base/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace utf8 {

char32_t next(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const size_t len = sequence_length(b0);
  // Passes one byte only, so the bytes after a bad lead are each read afresh and a good character
  // among them is kept.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  // Keeps the value bits of the lead byte. For EA B0 80 the mask is 0x7F >> 3 = 0x0F, which leaves
  // 0xA; the loop then makes 0x2B0 and 0xAC00.
  char32_t c = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!continues(b0, k, b)) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += len;
  return c;
}

size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool continues(unsigned char lead, size_t index, unsigned char b) {
  if (index == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

size_t char_start(std::string_view s, size_t cut) {
  // Also keeps the index read by the loop below inside the text.
  if (cut >= s.size()) return s.size();
  while (cut > 0 && is_continuation(s[cut])) --cut;
  return cut;
}

size_t char_end(std::string_view s, size_t cut) {
  while (cut < s.size() && is_continuation(s[cut])) ++cut;
  return std::min(cut, s.size());
}

size_t unfinished_tail(std::string_view s) {
  // A character has at most four bytes, so one that is cut short shows at most three.
  const size_t look = std::min<size_t>(3, s.size());
  for (size_t back = 1; back <= look; ++back) {
    const char b = s[s.size() - back];
    if (is_continuation(b)) continue;
    // The nearest byte that is not a continuation decides. At the end "\xEA\xB0" has length 3 and
    // back 2, giving 2; with "\x80" added back is 3, giving 0.
    return sequence_length(static_cast<unsigned char>(b)) > back ? back : 0;
  }
  return 0;
}

void append_encoded(std::string& out, char32_t c) {
  // Done before the length is chosen, so the replacement takes the three-byte branch and the
  // output stays well-formed.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::string_view first_chars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t taken = 0; taken < n && i < s.size(); ++taken) next(s, i);
  return s.substr(0, i);
}

std::string encode(char32_t c) {
  std::string out;
  append(out, c);
  return out;
}

std::vector<char32_t> decode_all(std::string_view s) {
  std::vector<char32_t> out;
  // No code point takes less than one byte, so this is enough for any text.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next(s, i));
  return out;
}

std::string encode_all(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) append(out, c);
  return out;
}

size_t valid_prefix(std::string_view s) {
  size_t i = 0;
  // The top bit of each of eight bytes. A word without any of them is all ASCII, whatever the byte
  // order of the machine.
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (i < s.size()) {
    // ASCII 32 bytes at a time, then 8.
    for (uint64_t w[4]; i + 32 <= s.size(); i += 32) {
      // Copied because the text need not be aligned for eight-byte reads.
      std::memcpy(w, s.data() + i, 32);
      // Some byte in this block is not ASCII; i stays at its start, and the narrower loops below
      // find the exact place.
      if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) != 0) break;
    }
    uint64_t word;
    while (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & kHighBits) == 0))
      i += 8;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == s.size()) break;
    const size_t at = i;
    // A fault and a real U+FFFD both read as kReplacement. The fault moves i by one byte, the real
    // one by three, which tells them apart.
    if (next(s, i) == kReplacement && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD"))
      return at;
  }
  return s.size();
}

bool is_valid(std::string_view s) {
  return valid_prefix(s) == s.size();
}

std::string make_valid(std::string_view s) {
  if (is_valid(s)) return std::string(s);
  // The result can be longer than s: one bad byte becomes the three bytes of U+FFFD.
  return encode_all(decode_all(s));
}

char32_t last(std::string_view s) {
  if (s.empty()) return 0;
  size_t i = char_start(s, s.size() - 1);
  const char32_t c = next(s, i);
  // Stray bytes after a character leave i short of the end. In "\xC3\xA9\x80" the start found is 0
  // and next stops at 2 of 3, so the answer is U+FFFD, not é.
  return i == s.size() ? c : kReplacement;
}

bool needs_display_escape(char32_t c) {
  if (c <= 0x08 || (c >= 0x0B && c <= 0x1F)) return true;
  if (c >= 0x7F && c <= 0x9F) return true;
  switch (c) {
    case 0x00AD:
    case 0x061C:
    case 0x115F:
    case 0x1160:
    case 0x2028:
    case 0x2029:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
      return true;
    default:
      break;
  }
  return (c >= 0x180B && c <= 0x180E) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         (c >= 0xF8F0 && c <= 0xF8FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool has_control_or_hidden(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char32_t c = next(s, i);
    if (c < 0x20 || needs_display_escape(c)) return true;
  }
  return false;
}

bool is_white_space(char32_t c) {
  // Every White_Space character lies between U+0009 and U+3000, and below
  // U+1680 there are only the ASCII blanks, U+0085 and U+00A0: most text is
  // answered without a property look-up.
  if (c < 0x1680) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
  if (c > 0x3000) return false;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    // A trial index, since next moves it before the character is known to be blank; begin follows
    // only when it is.
    size_t i = begin;
    if (!is_white_space(next(s, i))) break;
    begin = i;
  }
  return s.substr(begin);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    const size_t start = char_start(s, end - 1);
    size_t i = start;
    const char32_t c = next(s, i);
    // A character that does not reach end has stray bytes after it. Without the first test, "
    // \x80" would lose its bad byte along with the blank before it.
    if (i != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

// The pieces are views into s and hold only as long as its bytes do.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> words;
  // npos means that no word is open; a run of several blanks therefore adds no empty piece.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    if (is_white_space(next(s, i))) {
      if (start != std::string_view::npos) words.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end has no blank after it to close it in the loop.
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

// Works byte by byte without decoding, as no byte of a longer UTF-8 character falls in 'A' to 'Z'.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

}  // namespace utf8
