/*
 * Decodes backslash escapes by two sets of rules, joins continued lines and puts text in single
 * quotes. decode_escape works on bytes, decode_ansi_c_escape on code points that decode_ansi_c
 * turns back into UTF-8. Both must be given the index of a backslash and return an index past it,
 * which is what moves the loops of decode_escapes and decode_ansi_c forward.
 */
#include "remote/shell/escapes.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/strings.h"
#include "base/utf8.h"

namespace remote::danger {
namespace {

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

}  // namespace

size_t decode_escape(std::string_view text, size_t i, std::string& out) {
  // A backslash that ends the text stands for itself; without this check the read below would pass
  // the end.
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
    case 'x':
    case 'u':
    case 'U': {
      // "\xHH" is a byte; "\uHHHH" and "\UHHHHHHHH" a character, as UTF-8.
      const size_t most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      // Digits past the letter's limit stay plain text: "\x414" is 'A' and then '4'. Eight hex
      // digits just fill the 32 bits, so the value cannot overflow.
      uint32_t value = 0;
      size_t digits = 0;
      for (; digits < most && i < text.size() && orvo::util::hex_digit_value(text[i]) >= 0;
           ++digits, ++i)
        value = value * 16 + static_cast<uint32_t>(orvo::util::hex_digit_value(text[i]));
      // Without a digit the backslash and letter stay as written. A "\x" byte is added raw, so
      // "\xC3\xA9" builds one UTF-8 character from two escapes; a value past U+10FFFF becomes
      // U+FFFD.
      if (digits == 0)
        out.append("\\").push_back(e);
      else if (e == 'x')
        out += static_cast<char>(value);
      else
        utf8::append(out, value < 0x110000 ? static_cast<char32_t>(value) : char32_t{0xFFFD});
      return i;
    }
    default:
      break;
  }
  if (is_octal(e)) {
    // A leading 0 is not counted among the three digits, so "\0101" and "\101" both give 65, 'A'.
    int value = e == '0' ? 0 : e - '0';
    for (int digits = e == '0' ? 0 : 1; digits < 3 && i < text.size() && is_octal(text[i]);
         ++digits, ++i)
      value = value * 8 + (text[i] - '0');
    // Three digits can exceed a byte: "\777" is 511, of which 255 is kept.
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

size_t decode_ansi_c_escape(std::span<const char32_t> chars, size_t i, std::u32string& out) {
  const size_t n = chars.size();
  if (i + 1 >= n) {
    out += U'\\';
    return i + 1;
  }
  // Moves k past the digits it reads. No value means no digit, which tells "\x" from "\x0". The
  // check against 0x80 keeps the cast to char from changing a wider character into a digit.
  auto hex = [&](size_t& k, int most) -> std::optional<uint32_t> {
    uint32_t value = 0;
    int count = 0;
    for (; count < most && k < n && chars[k] < 0x80 &&
           orvo::util::hex_digit_value(static_cast<char>(chars[k])) >= 0;
         ++count, ++k)
      value = value * 16 + orvo::util::hex_digit_value(static_cast<char>(chars[k]));
    return count > 0 ? std::optional<uint32_t>(value) : std::nullopt;
  };
  const char32_t e = chars[i + 1];
  i += 2;
  // C's one-letter escapes, and "\e" (also "\E") for the escape character.
  constexpr std::u32string_view kLetters = U"ntrabfveE";
  // Matched to kLetters by position, nine characters each: a letter added there needs its
  // character here.
  constexpr std::u32string_view kMade = U"\n\t\r\a\b\f\v\x1b\x1b";
  if (const size_t letter = kLetters.find(e); letter != std::u32string_view::npos) {
    out += kMade[letter];
    return i;
  }
  switch (e) {
    case 'c':
      // The low five bits make the control character, so "\cA" and "\ca" both give 1. At the end
      // of the text "\c" adds nothing.
      if (i < n) out += static_cast<char32_t>(chars[i++] & 0x1F);
      return i;
    case 'x':
    case 'u':
    case 'U': {
      const std::optional<uint32_t> value = hex(i, e == 'x' ? 2 : e == 'u' ? 4 : 8);
      if (!value) {
        out += U'\\';
        out += e;
      } else {
        out += *value < 0x110000 ? static_cast<char32_t>(*value) : char32_t{0xFFFD};
      }
      return i;
    }
    default:
      break;
  }
  if (e >= '0' && e <= '7') {
    // Unlike in decode_escape, a leading 0 counts among the three digits: "\0101" is octal 010 and
    // then a plain '1'.
    uint32_t value = e - '0';
    for (int count = 1; count < 3 && i < n && chars[i] >= '0' && chars[i] <= '7'; ++count)
      value = value * 8 + (chars[i++] - '0');
    out += static_cast<char32_t>(value & 0xFF);
  } else if (e == '\\' || e == '\'' || e == '"' || e == '?') {
    out += e;
  } else {
    out += U'\\';
    out += e;
  }
  return i;
}

std::string decode_ansi_c(std::string_view text) {
  const std::vector<char32_t> chars = utf8::decode_all(text);
  std::u32string decoded;
  for (size_t i = 0; i < chars.size();) {
    if (chars[i] == '\\')
      i = decode_ansi_c_escape(chars, i, decoded);
    else
      decoded += chars[i++];
  }
  std::string out;
  for (char32_t c : decoded.substr(0, decoded.find(U'\0'))) utf8::append(out, c);
  return out;
}

std::string joined_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at)
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\n')
      ++at;
    else
      out += text[at];
  return out;
}

std::string single_quoted(std::string_view text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so each "'" closes them, adds an escaped quote
  // and opens them again: it's becomes 'it'\''s'. An empty text gives '', which is still a word.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace remote::danger
