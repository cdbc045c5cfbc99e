/*
 * Writes each byte either as it is or as "%XX" at the end of a string. The text and byte forms
 * share one loop, so the same input gives the same output from both.
 */
#include "base/query_text.h"

namespace orvo::util {

namespace {
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}
}  // namespace

void percent_encode_bytes_step(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    // Unsigned, so that a byte from 0x80 up shifts to an index of 0 to 15: 0xEA gives 'E' and 'A'.
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

void percent_encode_step(std::string_view text, std::string& out) {
  percent_encode_bytes_step(text, out);
}

std::string percent_encode(std::string_view text) {
  std::string out;
  percent_encode_step(text, out);
  return out;
}

std::string percent_encode_bytes(std::string_view bytes) {
  std::string out;
  percent_encode_bytes_step(bytes, out);
  return out;
}

}  // namespace orvo::util
