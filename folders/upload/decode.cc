/*
 * Turns raw file bytes into UTF-8 text, or refuses them when they fit no supported encoding.
 * decode_content handles content held whole: valid UTF-8 goes straight back, and the rest goes
 * through one StreamDecoder call, so whole and piecewise decoding follow the same rules. A
 * StreamDecoder keeps two things between calls, the bytes of an unfinished character and whether
 * decoding has failed. Its finish must follow the last feed, as only that shows a character was
 * cut off.
 */
#include "folders/upload/decode.h"

#include <cstring>

#include "base/codecs.h"
#include "base/utf8.h"

namespace orvo::upload {
namespace {

bool has_nul_byte(std::string_view s) {
  return std::memchr(s.data(), 0, s.size()) != nullptr;
}

constexpr unsigned char kEucLeadFirst = 0x81;
constexpr unsigned char kEucLeadLast = 0xFE;

}  // namespace

// The UTF-16 marks are tested before has_nul because ASCII letters in UTF-16 carry a zero byte
// each. A UTF-8 mark seen here heads content that already failed validation, so it is refused, not
// tried as EUC-KR.
Encoding choose_encoding(std::string_view head, bool valid_utf8, bool has_nul) {
  if (valid_utf8) return Encoding::Utf8;
  if (head.starts_with("\xFF\xFE")) return Encoding::Utf16Le;
  if (head.starts_with("\xFE\xFF")) return Encoding::Utf16Be;
  if (head.starts_with("\xEF\xBB\xBF") || has_nul) return Encoding::None;
  return Encoding::EucKr;
}

size_t mark_length(Encoding e) {
  return e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 0;
}

std::optional<DecodedText> decode_content(std::string bytes) {
  if (utf8::is_valid(bytes)) return DecodedText{std::move(bytes), false};
  const Encoding e =
      choose_encoding(std::string_view(bytes).substr(0, 3), false, has_nul_byte(bytes));
  if (e == Encoding::None) return std::nullopt;
  DecodedText out{{}, true};
  StreamDecoder d(e);
  // The mark was matched to choose UTF-16, so at least its two bytes exist and substr stays in
  // range.
  if (!d.feed(std::string_view(bytes).substr(mark_length(e)), out.text) || !d.finish())
    return std::nullopt;
  return out;
}

bool StreamDecoder::feed(std::string_view bytes, std::string& out) {
  // Failure sticks: later pieces are refused without being looked at, and finish then reports
  // false too.
  if (failed_) return false;
  if (!carry_.empty()) {
    // Held bytes go in front of the new ones. For EUC-KR, C7 then D1 in two calls leaves C7 in
    // carry_ first, then decodes C7 D1 together.
    std::string joined = std::move(carry_);
    carry_.clear();
    joined += bytes;
    failed_ = !decode(joined, out);
  } else {
    failed_ = !decode(bytes, out);
  }
  return !failed_;
}

bool StreamDecoder::finish() {
  return !failed_ && carry_.empty();
}

// Appends to `out` only once the complete characters of `data` have all proved good, so a false
// return adds nothing. On success the unfinished tail goes to carry_.
bool StreamDecoder::decode(std::string_view data, std::string& out) {
  switch (encoding_) {
    case Encoding::Utf8: {
      // A character that the end cuts short is left for the next piece.
      const size_t end = data.size() - utf8::unfinished_tail(data);
      if (!utf8::is_valid(data.substr(0, end))) return false;
      out.append(data.substr(0, end));
      carry_.assign(data.substr(end));
      return true;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      const bool big = encoding_ == Encoding::Utf16Be;
      const auto unit = [&](size_t i) -> unsigned {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return big ? (a << 8 | b) : (b << 8 | a);
      };
      // Only whole units are examined: 5 bytes give an end of 4, and the odd byte is carried.
      size_t end = data.size() / 2 * 2;
      for (size_t i = 0; i < end; i += 2) {
        const unsigned u = unit(i);
        if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (i + 2 >= end) {
            end = i;  // its low half is still to come
            break;
          }
          const unsigned low = unit(i + 2);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          // Steps over the low half, which would otherwise be refused as unpaired on the next
          // turn.
          i += 2;
        }
      }
      const std::optional<std::string> text = codecs::decode_utf16_exact(data.substr(0, end), big);
      if (!text) return false;
      out += *text;
      carry_.assign(data.substr(end));
      return true;
    }
    case Encoding::EucKr: {
      if (has_nul_byte(data)) return false;
      size_t end = 0;
      // Walks from the start because a second byte can also lie in the lead range, as DB does in
      // B1 DB, so the last byte alone does not tell whether a pair is cut.
      while (end < data.size()) {
        const auto b = static_cast<unsigned char>(data[end]);
        if (b < 0x80) {
          ++end;
        } else if (b >= kEucLeadFirst && b <= kEucLeadLast) {
          if (end + 1 == data.size()) break;  // its second byte is still to come
          end += 2;
        } else {
          return false;
        }
      }
      const std::optional<std::string> text = codecs::decode_euc_kr_exact(data.substr(0, end));
      if (!text) return false;
      out += *text;
      carry_.assign(data.substr(end));
      return true;
    }
    case Encoding::None:
      return false;
  }
  return false;
}

}  // namespace orvo::upload
