#include <charconv>
#include <cmath>

#include "base/json/json.h"
#include "base/utf8.h"

namespace remote::json {
namespace {

void indent(std::string& out, int depth) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void write(std::string& out, const Value& v, int depth, bool pretty) {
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
      out += std::isfinite(v.as_float()) ? float_text(v.as_float()) : "null";
      return;
    case Kind::String:
      append_quoted(out, v.as_string());
      return;
    case Kind::Array:
    case Kind::Object:
      break;
  }
  const bool is_array = v.is_array();
  const size_t count = is_array ? v.as_array().size() : v.as_object().size();
  out += is_array ? '[' : '{';
  if (count > 0) {
    size_t i = 0;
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
        write(out, e, depth + 1, pretty);
      }
    } else {
      for (const Member& m : v.as_object()) {
        next();
        append_quoted(out, m.name);
        out += pretty ? ": " : ":";
        write(out, m.value, depth + 1, pretty);
      }
    }
    if (pretty) {
      out += '\n';
      indent(out, depth);
    }
  }
  out += is_array ? ']' : '}';
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t next = i;
      if (utf8::next(s, next) == utf8::kReplacement && next - i == 1) {
        utf8::append(out, utf8::kReplacement);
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
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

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
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view e = sci.substr(e_at + 1);
  if (e.front() == '+') e.remove_prefix(1);
  std::from_chars(e.data(), e.data() + e.size(), exp);

  if (exp >= 16 || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exp);
  } else if (exp >= 0) {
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
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

std::string to_pretty_text(const Value& v) {
  std::string out;
  write(out, v, 0, true);
  return out;
}

std::string to_compact_text(const Value& v) {
  std::string out;
  write(out, v, 0, false);
  return out;
}

}  // namespace remote::json
