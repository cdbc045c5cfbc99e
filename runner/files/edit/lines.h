// Line endings and lines of a text, as the edit matcher sees them.
//   crlf_to_lf(text)            every "\r\n" as "\n"
//   crlf_positions(text)        where the '\n' of each "\r\n" lands in
//                               crlf_to_lf(text), ascending
//   strip_cr(text)              every '\r' removed
//   dominant_eol(text, dflt)    "\r\n" when CRLF pairs outnumber lone LFs,
//                               "\n" when lone LFs outnumber them, else dflt
//   line_spans(text)            each line: its text, start, end after its
//                               '\n', content end (before a final '\r'), and
//                               whether a '\n' ends it; no span follows a
//                               final '\n', an empty text has none
//   split_at_lf(text)           the pieces between '\n's, the last included
//   line_count(text)            lines ended by '\n', plus an unended last one
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace remote::edit {

std::string crlf_to_lf(std::string_view text);
std::vector<size_t> crlf_positions(std::string_view text);
std::string strip_cr(std::string_view text);
std::string_view dominant_eol(std::string_view text, std::string_view fallback);

struct LineSpan {
  std::string_view text;  // without its '\n'
  size_t start = 0;
  size_t end = 0;  // after the '\n'
  size_t content_end = 0;
  bool has_newline = false;
};
std::vector<LineSpan> line_spans(std::string_view text);

std::vector<std::string_view> split_at_lf(std::string_view text);
size_t line_count(std::string_view text);

}  // namespace remote::edit
