// Whitespace in rendered text. Whitespace is Unicode White_Space, so a
// no-break space counts; text is UTF-8, and bytes that are not pass through.
//   white_at(s, i): the byte length of the whitespace character at s[i], or 0.
//   is_blank(s): s holds nothing but whitespace.
//   append_collapsed(out, s): s with every maximal run of whitespace as one
//     ASCII space, also at its ends; collapse_whitespace returns it.
//   tidy(text): trailing whitespace off every line, no more than one blank
//     line in a row, the whole trimmed; a CR before a newline goes. Done
//     where the text stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace web::html {

size_t white_at(std::string_view s, size_t i);
bool is_blank(std::string_view s);
void append_collapsed(std::string& out, std::string_view s);
std::string collapse_whitespace(std::string_view s);
std::string tidy(std::string text);

}  // namespace web::html
