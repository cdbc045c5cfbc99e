/*
 * Turns command output bytes into UTF-8 text, copying valid input unchanged and sending to
 * legacy_decode only bytes that already failed the UTF-8 check.
 */
#include "os/decode.h"

#include "base/codecs.h"
#include "base/utf8.h"

namespace orvo::os {
namespace {

// How many continuation bytes open `s` (0 to 3).
size_t orphan_head(std::string_view s) {
  size_t n = 0;
  while (n < 3 && n < s.size() && utf8::is_continuation(s[n])) ++n;
  return n;
}

std::string legacy_decode(std::string_view bytes) {
  // Marks are tested first because the EUC-KR fallback takes whatever is left; the mark itself is
  // cut off before decoding.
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
  // The tail is measured on what the front left, so no byte is set aside twice.
  std::string_view middle = bytes.substr(front);
  const size_t back = cut_back ? utf8::unfinished_tail(middle) : 0;
  middle.remove_suffix(back);
  // With nothing set aside, middle is the whole piece, already found invalid.
  if ((front == 0 && back == 0) || !utf8::is_valid(middle)) return legacy_decode(bytes);
  std::string out;
  // Room for two U+FFFD of three bytes each.
  out.reserve(middle.size() + 6);
  if (front != 0) utf8::append(out, utf8::kReplacement);
  out += middle;
  if (back != 0) utf8::append(out, utf8::kReplacement);
  return out;
}

}  // namespace orvo::os
