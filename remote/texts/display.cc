/*
 * Makes text fit to display, decodes URL paths and picks a Korean particle. clean_display_line
 * builds on clean_display_text, while decode_path_pieces splits a path and sends each piece
 * through percent-decoding, UTF-8 repair and Hangul composition, in that order. The functions
 * share no state.
 */
#include "remote/texts/display.h"

#include <cstdio>

#include "base/strings.h"
#include "base/utf8.h"

namespace remote {
namespace {}  // namespace

std::string clean_display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(text, i);
    if (utf8::needs_display_escape(c)) {
      char buf[16];
      // Four digits are a minimum: 0x1B prints as 001B, 0xE0041 in full. Even eight digits fit in
      // buf.
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return utf8::make_valid(out);
}

std::string clean_display_line(std::string_view text) {
  const std::string cleaned = clean_display_text(text);
  if (cleaned.find('\n') == std::string::npos) return cleaned;
  std::string out;
  out.reserve(cleaned.size() + 8);
  for (char c : cleaned) {
    if (c == '\n') {
      out += "\\u{000A}";
    } else {
      out += c;
    }
  }
  return out;
}

std::string compose_hangul(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    if (!out.empty()) {
      char32_t& p = out.back();
      if (p >= 0x1100 && p <= 0x1112 && c >= 0x1161 && c <= 0x1175) {
        // U+1112 and U+1161 give 0xAC00 + (18 * 21 + 0) * 28 = U+D558. It replaces the last output
        // character, so a final consonant can still join it.
        p = 0xAC00 + ((p - 0x1100) * 21 + (c - 0x1161)) * 28;
        continue;
      }
      // Remainder 0 means the syllable has no final yet; U+11AB then adds 4, making U+D55C. A
      // syllable with a final stays as it is.
      if (p >= 0xAC00 && p <= 0xD7A3 && (p - 0xAC00) % 28 == 0 && c >= 0x11A8 && c <= 0x11C2) {
        p += c - 0x11A7;
        continue;
      }
    }
    out.push_back(c);
  }
  return utf8::encode_all(out);
}

std::string decode_path_piece(std::string_view piece) {
  std::string bytes;
  bytes.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '%' && i + 2 < piece.size()) {
      const int hi = orvo::util::hex_digit_value(piece[i + 1]);
      const int lo = orvo::util::hex_digit_value(piece[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        // The loop's own step passes the third character of the escape.
        i += 2;
        continue;
      }
    }
    bytes += piece[i];
  }
  // Repair waits for all bytes, since one character may span several escapes, as in "%ED%95%9C".
  return compose_hangul(utf8::make_valid(bytes));
}

std::vector<std::string> collect_decoded_pieces(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> out;
  out.reserve(pieces.size());
  for (auto p : pieces) out.push_back(decode_path_piece(p));
  return out;
}

std::vector<std::string> decode_path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    // Splitting comes before decoding, so "%2F" becomes a slash inside its piece. Empty pieces are
    // kept.
    const size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      pieces.push_back(path.substr(start));
      break;
    }
    pieces.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return collect_decoded_pieces(pieces);
}

bool takes_euro(char32_t last) {
  if (last < 0xAC00 || last > 0xD7A3) return false;
  const auto final = (last - 0xAC00) % 28;
  // 0 is no final consonant and 8 is ㄹ; both take "로".
  return final != 0 && final != 8;
}

std::string ro_particle(std::string_view text) {
  return takes_euro(utf8::last(text)) ? "으로" : "로";
}

}  // namespace remote
