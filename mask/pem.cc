#include "mask/pem.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"
#include "mask/text.h"

namespace mask {
namespace {

constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";
constexpr size_t kLongestKey = 120;

// Calls fn(line, ending) for every line of the text; the ending is "\r\n",
// "\n" or empty for a last line without a line feed.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      fn(text.substr(pos), std::string_view());
      return;
    }
    const size_t cr = nl > pos && text[nl - 1] == '\r' ? 1 : 0;
    fn(text.substr(pos, nl - cr - pos), text.substr(nl - cr, cr + 1));
    pos = nl + 1;
  }
}

bool is_key_char(char32_t c) {
  switch (c) {
    case '$':
    case '-':
    case '.':
    case '/':
    case '@':
    case '[':
    case ']':
    case '_':
      return true;
    default:
      return u_isUAlphabetic(static_cast<UChar32>(c)) ||
             (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
  }
}

// The offset of the first "=", or of the first ":" followed by whitespace or
// ending the body, whichever comes first.
size_t find_separator(std::string_view body) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '=') return i;
    if (body[i] != ':') continue;
    size_t next = i + 1;
    if (next == body.size() || utf8::is_white_space(utf8::next(body, next))) return i;
  }
  return std::string_view::npos;
}

// The key without quotes is acceptable.
bool is_acceptable_key(std::string_view key) {
  bool quoted = false;
  if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front()) {
    key = key.substr(1, key.size() - 2);
    quoted = true;
  }
  if (key.empty()) return false;
  size_t chars = 0;
  for (size_t i = 0; i < key.size();) {
    const char32_t c = utf8::next(key, i);
    if (++chars > kLongestKey || (!quoted && !is_key_char(c))) return false;
  }
  return true;
}

// A piece shown as written still loses what the text masker would take.
std::string kept(std::string_view piece) {
  return mask_text(piece).text;
}

}  // namespace

bool has_pem_begin(std::string_view text) {
  return text.find(kPemBegin) != std::string_view::npos;
}

std::string mask_pem_lines(std::string_view text) {
  std::string out;
  bool in_run = false;
  const auto masked_stretch = [&] {
    if (in_run) return;
    out += kSecretMarker;
    out += '\n';
    in_run = true;
  };
  for_each_line(text, [&](std::string_view line, std::string_view) {
    std::string_view t = utf8::trim(line);
    if (!t.starts_with(kPemBegin) && !t.starts_with(kPemEnd)) {
      if (!t.empty()) masked_stretch();
      return;
    }
    // A boundary line shows its boundaries only: a body, or anything else,
    // that shares the line with them is masked like a body line.
    while (!t.empty()) {
      if (t.starts_with(kPemBegin) || t.starts_with(kPemEnd)) {
        const size_t prefix = t.starts_with(kPemBegin) ? kPemBegin.size() : kPemEnd.size();
        const size_t close = t.find("-----", prefix);
        const size_t end = close == std::string_view::npos ? t.size() : close + 5;
        out += t.substr(0, prefix);
        out += kept(t.substr(prefix, end - prefix));
        out += '\n';
        in_run = false;
        t = utf8::trim(t.substr(end));
        continue;
      }
      size_t next = std::min(t.find(kPemBegin), t.find(kPemEnd));
      masked_stretch();
      t = next == std::string_view::npos ? std::string_view() : t.substr(next);
    }
  });
  return out;
}

std::string mask_config_text(std::string_view text) {
  if (has_pem_begin(text)) return mask_pem_lines(text);
  std::string out;
  out.reserve(text.size());
  for_each_line(text, [&](std::string_view line, std::string_view ending) {
    out += mask_config_line(line);
    out += ending;
  });
  return out;
}

std::string mask_config_line(std::string_view line) {
  const std::string_view t = utf8::trim(line);
  if (t.empty() || t == "---" || t == "...") return std::string(line);
  const std::string_view indent = line.substr(0, static_cast<size_t>(t.data() - line.data()));

  const size_t marker_len = t.starts_with("//")                           ? 2
                            : (t[0] == '#' || t[0] == ';' || t[0] == '!') ? 1
                                                                          : 0;
  if (marker_len > 0) {
    if (utf8::trim(t.substr(marker_len)).empty()) return std::string(line);
    std::string out(indent);
    out += t.substr(0, marker_len);
    out += ' ';
    out += kSecretMarker;
    return out;
  }

  if (t.front() == '[' && t.back() == ']' && t.find('=') == std::string_view::npos)
    return kept(line);

  std::string_view prefix;
  bool list = false;
  if (t.starts_with("- ")) {
    prefix = t.substr(0, 2);
    list = true;
  } else if (t.starts_with("export ")) {
    prefix = t.substr(0, 7);
  }
  const std::string_view body = t.substr(prefix.size());
  const size_t sep = find_separator(body);
  if (sep != std::string_view::npos && is_acceptable_key(utf8::trim(body.substr(0, sep)))) {
    const std::string_view value = body.substr(sep + 1);
    const std::string_view value_text = utf8::trim(value);
    if (value_text.empty()) return kept(line);
    // Everything up to the value: indent, prefix, key, separator and the
    // blanks after it, as written.
    const size_t head = static_cast<size_t>(value_text.data() - line.data());
    std::string out = kept(line.substr(0, head));
    out += kSecretMarker;
    return out;
  }
  std::string out(indent);
  if (list) out += "- ";
  out += kSecretMarker;
  return out;
}

}  // namespace mask
