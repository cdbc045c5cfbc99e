/*
 * Turns a value tree into JSON text by appending to one string, recursing once per level of
 * nesting. Pretty and compact output share the same walk and differ only in line breaks,
 * indentation and the space after a colon. Member names and string values go through the same
 * quoting, which can also escape characters that would not show on screen.
 */
#include <charconv>
#include <cmath>

#include "base/json/json.h"
#include "base/utf8.h"

namespace remote::json {
namespace {

void quote(std::string& out, std::string_view s, bool escape_hidden);

void indent(std::string& out, int depth) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void write(std::string& out, const Value& v, int depth, bool pretty, bool escape_hidden) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Kind::Unsigned:
      out += std::to_string(v.as_unsigned());
      return;
    case Kind::Negative:
      out += std::to_string(v.as_negative());
      return;
    case Kind::Float:
      // JSON has no spelling for NaN or the infinities, so they become null.
      out += std::isfinite(v.as_float()) ? float_text(v.as_float()) : "null";
      return;
    case Kind::String:
      quote(out, v.as_string(), escape_hidden);
      return;
    case Kind::Array:
    case Kind::Object:
      break;
  }
  const bool is_array = v.is_array();
  const size_t count = is_array ? v.as_array().size() : v.as_object().size();
  out += is_array ? '[' : '{';
  // An empty array or object stays "[]" or "{}" even in pretty form.
  if (count > 0) {
    size_t i = 0;
    // Runs before each element, so a comma is written only between two of them and none trails.
    const auto next = [&] {
      if (i++ > 0) out += ',';
      if (pretty) {
        out += '\n';
        indent(out, depth + 1);
      }
    };
    if (is_array) {
      for (const Value& e : v.as_array()) {
        next();
        write(out, e, depth + 1, pretty, escape_hidden);
      }
    } else {
      for (const Member& m : v.as_object()) {
        next();
        quote(out, m.name, escape_hidden);
        out += pretty ? ": " : ":";
        write(out, m.value, depth + 1, pretty, escape_hidden);
      }
    }
    if (pretty) {
      out += '\n';
      indent(out, depth);
    }
  }
  out += is_array ? ']' : '}';
}

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// With escape_hidden, what display cleaning would escape (DEL, C1, direction
// marks, invisible characters) is written as \uXXXX too, a character past
// U+FFFF as its surrogate pair.
void quote(std::string& out, std::string_view s, bool escape_hidden) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t next = i;
      const char32_t cp = utf8::next(s, next);
      // A replacement character decoded from a single byte marks a malformed byte; a real U+FFFD
      // takes three bytes and is handled below like other text.
      if (cp == utf8::kReplacement && next - i == 1) {
        utf8::append(out, utf8::kReplacement);
      } else if (escape_hidden && utf8::needs_display_escape(cp)) {
        if (cp > 0xFFFF) {
          // For U+E0001, v is 0xD0001: the top ten bits give 0xDB40 and the low ten 0xDC01.
          const char32_t v = cp - 0x10000;
          append_u_escape(out, 0xD800 + (v >> 10));
          append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
          append_u_escape(out, cp);
        }
      } else {
        out.append(s.substr(i, next - i));
      }
      i = next;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // JSON requires escapes below 0x20; DEL may stand as it is unless hidden characters are to
        // be shown.
        if (c < 0x20 || (escape_hidden && c == 0x7F)) {
          append_u_escape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  quote(out, s, false);
}

// Writes a finite double so that it always reads as a float, with ".0" or an exponent where
// needed. The names for NaN and the infinities are not JSON, and write() avoids them by testing
// isfinite first.
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // The shortest round-trip digits, read off the scientific form "d.ddde±x".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, res.ptr);
  const size_t e_at = sci.find('e');
  std::string out;
  std::string_view mantissa = sci.substr(0, e_at);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  // The digits without their point; the value is the first digit, a point, the rest, times ten to
  // exp.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view e = sci.substr(e_at + 1);
  // from_chars accepts a minus sign but not a plus.
  if (e.front() == '+') e.remove_prefix(1);
  std::from_chars(e.data(), e.data() + e.size(), exp);

  // Exponents from -5 to 15 are written out in full: 1e15 becomes 1000000000000000.0, but 1e16
  // stays 1e16.
  if (exp >= 16 || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exp);
  } else if (exp >= 0) {
    // Digits before the point. 1500 has digits "15" and exp 3, so two zeros are added and then
    // ".0"; 12.5 has "125" and exp 1, so the point goes after "12".
    const size_t whole = static_cast<size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  } else {
    // For 0.00012 the digits are "12" and exp is -4, so three zeros come first.
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

std::string to_pretty_text(const Value& v) {
  std::string out;
  write(out, v, 0, true, false);
  return out;
}

std::string to_compact_text(const Value& v) {
  std::string out;
  write(out, v, 0, false, false);
  return out;
}

// The added escapes are ordinary JSON, so a parser still reads the characters they stand for.
std::string to_compact_shown_text(const Value& v) {
  std::string out;
  write(out, v, 0, false, true);
  return out;
}

}  // namespace remote::json
