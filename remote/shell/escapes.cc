#include "remote/shell/escapes.h"

#include "base/strings.h"

namespace remote::danger {
namespace {

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

}  // namespace

size_t decode_escape(std::string_view text, size_t i, std::string& out) {
  if (i + 1 >= text.size()) {
    out += '\\';
    return i + 1;
  }
  const char e = text[++i];
  ++i;
  switch (e) {
    case 'n':
      out += '\n';
      return i;
    case 't':
      out += '\t';
      return i;
    case 'r':
    case 'v':
    case 'f':
      out += ' ';
      return i;
    case 'a':
    case 'b':
    case 'c':
    case 'e':
    case 'E':
      return i;
    case 'x': {
      int value = 0;
      size_t digits = 0;
      for (; digits < 2 && i < text.size() && orvo::util::hex_digit_value(text[i]) >= 0;
           ++digits, ++i)
        value = value * 16 + orvo::util::hex_digit_value(text[i]);
      if (digits == 0)
        out += "\\x";
      else
        out += static_cast<char>(value);
      return i;
    }
    default:
      break;
  }
  if (is_octal(e)) {
    int value = e == '0' ? 0 : e - '0';
    for (int digits = e == '0' ? 0 : 1; digits < 3 && i < text.size() && is_octal(text[i]);
         ++digits, ++i)
      value = value * 8 + (text[i] - '0');
    out += static_cast<char>(value & 0xFF);
    return i;
  }
  out += e;
  return i;
}

std::string decode_escapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\')
      i = decode_escape(text, i, out);
    else
      out += text[i++];
  }
  return out;
}

}  // namespace remote::danger
