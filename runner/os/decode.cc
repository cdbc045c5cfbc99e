#include "runner/os/decode.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <memory>

#include "remote/utf8.h"

namespace orvo::os {
namespace {

constexpr unsigned kEucLeadFirst = 0x81, kEucLeadLast = 0xFE;
constexpr unsigned kEucTrailFirst = 0x41, kEucTrailLast = 0xFE;
constexpr size_t kEucTrailCount = kEucTrailLast - kEucTrailFirst + 1;  // 190
constexpr size_t kEucPairs = (kEucLeadLast - kEucLeadFirst + 1) * kEucTrailCount;

// The double-byte index: code point of each (lead, trail) pair, 0 where the
// pair maps to nothing. Built once from ICU's code page 949 converter, whose
// repertoire is the one browsers use for EUC-KR (all of it lies in the BMP).
using EucIndex = std::array<char16_t, kEucPairs>;

std::unique_ptr<EucIndex> build_euc_index() {
  auto index = std::make_unique<EucIndex>();
  index->fill(0);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-949-2000", &status);
  if (U_FAILURE(status) || conv == nullptr) return index;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (unsigned lead = kEucLeadFirst; lead <= kEucLeadLast; ++lead) {
    for (unsigned trail = kEucTrailFirst; trail <= kEucTrailLast; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      UChar out[4];
      status = U_ZERO_ERROR;
      ucnv_reset(conv);
      const int32_t n = ucnv_toUChars(conv, out, 4, pair, 2, &status);
      if (U_SUCCESS(status) && n == 1)
        (*index)[(lead - kEucLeadFirst) * kEucTrailCount + (trail - kEucTrailFirst)] = out[0];
    }
  }
  ucnv_close(conv);
  return index;
}

const EucIndex& euc_index() {
  static const std::unique_ptr<EucIndex> index = build_euc_index();
  return *index;
}

// The reverse of the index: the first pair of each code point in the BMP, as
// lead * 256 + trail; 0 where none decodes to it.
using EucReverse = std::array<uint16_t, 0x10000>;

std::unique_ptr<EucReverse> build_euc_reverse() {
  auto reverse = std::make_unique<EucReverse>();
  reverse->fill(0);
  const EucIndex& index = euc_index();
  for (size_t pointer = 0; pointer < kEucPairs; ++pointer) {
    const char16_t cp = index[pointer];
    if (cp == 0 || (*reverse)[cp] != 0) continue;
    const unsigned lead = kEucLeadFirst + pointer / kEucTrailCount;
    const unsigned trail = kEucTrailFirst + pointer % kEucTrailCount;
    (*reverse)[cp] = static_cast<uint16_t>(lead << 8 | trail);
  }
  return reverse;
}

const EucReverse& euc_reverse() {
  static const std::unique_ptr<EucReverse> reverse = build_euc_reverse();
  return *reverse;
}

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
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  return decode_euc_kr(bytes);
}

}  // namespace

std::string decode_euc_kr(std::string_view bytes) {
  const EucIndex& index = euc_index();
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  unsigned lead = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (lead != 0) {
      const unsigned l = lead;
      lead = 0;
      if (b >= kEucTrailFirst && b <= kEucTrailLast) {
        const char16_t cp = index[(l - kEucLeadFirst) * kEucTrailCount + (b - kEucTrailFirst)];
        if (cp != 0) {
          utf8::append(out, cp);
          continue;
        }
      }
      utf8::append(out, utf8::kReplacement);
      // An ASCII byte after a lead that found no pair is read again on its own.
      if (b < 0x80) out += static_cast<char>(b);
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b >= kEucLeadFirst && b <= kEucLeadLast) {
      lead = b;
    } else {
      utf8::append(out, utf8::kReplacement);
    }
  }
  if (lead != 0) utf8::append(out, utf8::kReplacement);
  return out;
}

std::optional<std::string> encode_euc_kr(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  const EucReverse& reverse = euc_reverse();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const uint16_t pair = c < 0x10000 ? reverse[c] : 0;
    if (pair == 0) return std::nullopt;
    out += static_cast<char>(pair >> 8);
    out += static_cast<char>(pair & 0xFF);
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const auto unit_at = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
  };
  const size_t whole = bytes.size() / 2 * 2;
  for (size_t i = 0; i < whole; i += 2) {
    const char32_t u = unit_at(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 2 < whole) {
      const char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone surrogate comes out as U+FFFD through append.
    utf8::append(out, u);
  }
  if (whole != bytes.size()) utf8::append(out, utf8::kReplacement);
  return out;
}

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
