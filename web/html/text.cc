#include "web/html/text.h"

#include <cstring>

#include "base/utf8.h"

namespace web::html {

size_t white_at(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b == ' ' || (b >= '\t' && b <= '\r') ? 1 : 0;
  // Every non-ASCII White_Space character starts with one of these bytes.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
  size_t j = i;
  const char32_t c = utf8::next(s, j);
  return c != utf8::kReplacement && utf8::is_white_space(c) ? j - i : 0;
}

bool is_blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t w = white_at(s, i);
    if (w == 0) return false;
    i += w;
  }
  return true;
}

// Written straight into room for all of s: the collapsed text is never
// longer.
void append_collapsed(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out.resize_and_overwrite(start + s.size(), [&](char* buffer, size_t) {
    char* w = buffer + start;
    size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      const bool ascii_white = b == ' ' || (b >= '\t' && b <= '\r');
      if (!ascii_white && (b < 0xC2 || white_at(s, i) == 0)) {
        *w++ = s[i++];
        continue;
      }
      *w++ = ' ';
      while (i < s.size()) {
        const size_t width = white_at(s, i);
        if (width == 0) break;
        i += width;
      }
    }
    return static_cast<size_t>(w - buffer);
  });
}

std::string collapse_whitespace(std::string_view s) {
  std::string out;
  append_collapsed(out, s);
  return out;
}

// Each kept line moves down to where the kept text ends, never past its
// own start, and takes its newline along (the last one's would be trimmed).
std::string tidy(std::string text) {
  size_t written = 0;
  bool previous_empty = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = utf8::trim_end(line);
    if (!line.empty() || !previous_empty) {
      std::memmove(text.data() + written, line.data(), line.size());
      written += line.size();
      if (!last) text[written++] = '\n';
    }
    previous_empty = line.empty();
    start = end + 1;
  }
  text.resize(written);
  const std::string_view kept = utf8::trim(text);
  const auto front = static_cast<size_t>(kept.data() - text.data());
  text.resize(front + kept.size());
  text.erase(0, front);
  return text;
}

}  // namespace web::html
