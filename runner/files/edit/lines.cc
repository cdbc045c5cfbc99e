#include "runner/files/edit/lines.h"

#include <algorithm>

#include "remote/shell/text_lists.h"

namespace remote::edit {

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::vector<size_t> crlf_positions(std::string_view text) {
  std::vector<size_t> out;
  size_t removed = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      ++removed;
      out.push_back(i + 1 - removed);
    }
  }
  return out;
}

std::string strip_cr(std::string_view text) {
  std::string out(text);
  std::erase(out, '\r');
  return out;
}

std::string_view dominant_eol(std::string_view text, std::string_view fallback) {
  size_t crlf = 0, lone = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i > 0 && text[i - 1] == '\r')
      ++crlf;
    else
      ++lone;
  }
  if (crlf > lone) return "\r\n";
  if (lone > crlf) return "\n";
  return fallback;
}

std::vector<LineSpan> line_spans(std::string_view text) {
  std::vector<LineSpan> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    LineSpan span;
    span.start = start;
    span.has_newline = nl != std::string_view::npos;
    const size_t stop = span.has_newline ? nl : text.size();
    span.text = text.substr(start, stop - start);
    span.end = span.has_newline ? nl + 1 : text.size();
    span.content_end = span.text.ends_with('\r') ? stop - 1 : stop;
    out.push_back(span);
    start = span.end;
  }
  return out;
}

std::vector<std::string_view> split_at_lf(std::string_view text) {
  return collect_split(text, '\n');
}

size_t line_count(std::string_view text) {
  const size_t ends = static_cast<size_t>(std::ranges::count(text, '\n'));
  return ends + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

}  // namespace remote::edit
