#include "remote/texts/text.h"

#include <unistd.h>

#include <cstdlib>

#include "base/utf8.h"
#include "remote/texts/display.h"

namespace orvo::text {

unsigned char_width(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return 0;
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F)) return 0;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF},
  };
  for (const auto& r : kWide)
    if (c >= r.lo && c <= r.hi) return 2;
  return 1;
}

size_t display_width(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) w += char_width(utf8::next(s, i));
  return w;
}

std::string truncate_to_width(std::string_view s, size_t width) {
  const bool too_wide = display_width(s) > width;
  const size_t limit = width == 0 ? 0 : width - 1;
  std::string out;
  out.reserve(s.size() + width);
  size_t col = 0;
  for (size_t i = 0; i < s.size();) {
    const char32_t c = utf8::next(s, i);
    const size_t with = col + char_width(c);
    if (too_wide && with > limit) {
      out += "…";
      ++col;
      break;
    }
    utf8::append(out, c);
    col = with;
  }
  if (col < width) out.append(width - col, ' ');
  return out;
}

bool color_allowed(bool stdout_is_terminal, const char* no_color, const char* term) {
  if (!stdout_is_terminal || no_color != nullptr || term == nullptr) return false;
  const std::string_view t(term);
  return utf8::is_valid(t) && t != "dumb";
}

bool enable_color() {
  // A terminal on this platform interprets escape sequences as it is; there
  // is no console mode to switch.
  return color_allowed(isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

std::string expand_style_marks(std::string_view s, bool styled) {
  std::string out;
  out.reserve(s.size());
  size_t run = 0;  // start of the characters not yet cleaned
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(s, i);
    const char* code = nullptr;
    switch (c) {
      case kBold:
        code = "\x1b[1m";
        break;
      case kDim:
        code = "\x1b[2m";
        break;
      case kYellow:
        code = "\x1b[33m";
        break;
      case kReset:
        code = "\x1b[0m";
        break;
      default:
        continue;
    }
    // Cleaning works character by character, so a run is cleaned as a whole.
    out += remote::clean_display_text(s.substr(run, at - run));
    if (styled) out += code;
    run = i;
  }
  out += remote::clean_display_text(s.substr(run));
  return out;
}

std::string mark_with(char32_t mark, std::string_view s) {
  std::string out;
  utf8::append(out, mark);
  out += remote::clean_display_text(s);
  utf8::append(out, kReset);
  return out;
}
std::string mark_bold(std::string_view s) {
  return mark_with(kBold, s);
}
std::string mark_dim(std::string_view s) {
  return mark_with(kDim, s);
}
std::string mark_yellow(std::string_view s) {
  return mark_with(kYellow, s);
}

namespace {
bool ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

void push_name_safe(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char32_t c = utf8::next(s, i);
    const bool keep = ascii_alnum(c) || c == '-' || c == '.' || c == '@' || c == '_';
    out += keep ? static_cast<char>(c) : '_';
  }
}

void push_query_safe(std::string& out, std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_') out += ch;
  }
}

void push_title_safe(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char32_t c = utf8::next(s, i);
    utf8::append(out, c < 0x20 || (c >= 0x7F && c <= 0x9F) ? U' ' : c);
  }
}

std::vector<std::string> fit_cells_to_widths(const std::vector<std::string>& cells,
                                             const std::vector<size_t>& widths, size_t from,
                                             size_t to) {
  std::vector<std::string> out;
  out.reserve(to > from ? to - from : 0);
  for (size_t c = from; c < to; ++c) {
    out.push_back(truncate_to_width(c < cells.size() ? cells[c] : std::string(), widths[c]));
  }
  return out;
}

std::vector<std::string> collect_rules(const std::vector<size_t>& widths) {
  std::vector<std::string> out;
  out.reserve(widths.size());
  for (const size_t w : widths) out.emplace_back(w, '-');
  return out;
}

}  // namespace orvo::text
