#include "base/codecs.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <memory>

#include "base/utf8.h"

namespace codecs {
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

// The tables are read by detached threads too: they live until the process
// ends, so that exit() never destroys them under a decoder.
const EucIndex& euc_index() {
  static const EucIndex& index = *build_euc_index().release();
  return index;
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
  static const EucReverse& reverse = *build_euc_reverse().release();
  return reverse;
}

// The walks behind the lossy and the exact decoders: with `exact`, the first
// malformed sequence ends the walk with none instead of becoming U+FFFD.
std::optional<std::string> walk_euc_kr(std::string_view bytes, bool exact) {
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
      if (exact) return std::nullopt;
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
      if (exact) return std::nullopt;
      utf8::append(out, utf8::kReplacement);
    }
  }
  if (lead != 0) {
    if (exact) return std::nullopt;
    utf8::append(out, utf8::kReplacement);
  }
  return out;
}

std::optional<std::string> walk_utf16(std::string_view bytes, bool big_endian, bool exact) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const auto unit_at = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
  };
  const size_t whole = bytes.size() / 2 * 2;
  if (exact && whole != bytes.size()) return std::nullopt;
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
    if (exact && u >= 0xD800 && u <= 0xDFFF) return std::nullopt;
    // A lone surrogate comes out as U+FFFD through append.
    utf8::append(out, u);
  }
  if (whole != bytes.size()) utf8::append(out, utf8::kReplacement);
  return out;
}

}  // namespace

std::string decode_euc_kr(std::string_view bytes) {
  return *walk_euc_kr(bytes, false);
}

std::optional<std::string> decode_euc_kr_exact(std::string_view bytes) {
  return walk_euc_kr(bytes, true);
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
  return *walk_utf16(bytes, big_endian, false);
}

std::optional<std::string> decode_utf16_exact(std::string_view bytes, bool big_endian) {
  return walk_utf16(bytes, big_endian, true);
}

}  // namespace codecs
