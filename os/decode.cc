#include "os/decode.h"

#include <algorithm>

#include "base/codecs.h"
#include "base/utf8.h"

namespace orvo::os {
namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence a lead byte announces; 0 for a byte that
// cannot start one.
size_t utf8_sequence_length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// How many bytes at the end of `s` are the start of a sequence that the
// cut left unfinished (0 to 3).
size_t unfinished_tail(std::string_view s) {
  const size_t look = std::min<size_t>(3, s.size());
  for (size_t back = 1; back <= look; ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if (is_continuation(b)) continue;
    const size_t need = utf8_sequence_length(b);
    return need > back ? back : 0;
  }
  return 0;
}

// How many continuation bytes open `s` (0 to 3).
size_t orphan_head(std::string_view s) {
  size_t n = 0;
  while (n < 3 && n < s.size() && is_continuation(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

std::string legacy_decode(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8::make_valid(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return codecs::decode_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return codecs::decode_utf16(bytes.substr(2), true);
  return codecs::decode_euc_kr(bytes);
}

}  // namespace

std::string decode_output(std::string_view bytes, bool legacy_allowed) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  if (!legacy_allowed) return utf8::make_valid(bytes);
  return legacy_decode(bytes);
}

std::string decode_output_piece(std::string_view bytes, bool cut_front, bool cut_back) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  const size_t front = cut_front ? orphan_head(bytes) : 0;
  std::string_view middle = bytes.substr(front);
  const size_t back = cut_back ? unfinished_tail(middle) : 0;
  middle.remove_suffix(back);
  if ((front == 0 && back == 0) || !utf8::is_valid(middle)) return legacy_decode(bytes);
  std::string out;
  out.reserve(middle.size() + 6);
  if (front != 0) utf8::append(out, utf8::kReplacement);
  out += middle;
  if (back != 0) utf8::append(out, utf8::kReplacement);
  return out;
}

}  // namespace orvo::os
