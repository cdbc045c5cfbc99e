// The backslash escapes echo -e and printf write: "\n", "\t", octal "\0NNN"
// and "\NNN", hexadecimal "\xHH", a character "\uHHHH" or "\UHHHHHHHH" (as
// UTF-8); "\r", "\v" and "\f" as a blank, "\a", "\b",
// "\c", "\e" as nothing; any other character after a backslash as itself.
//   decode_escape(text, i, out)  the escape at text[i] (a backslash) added to
//                                out; returns the position after it
//   decode_escapes(text)         the text with every escape applied
// The escapes of a $'…' word, as the shell applies them: C's ("\a", "\b",
// "\e", "\f", "\n", "\r", "\t", "\v", "\NNN", "\xHH"), "\uHHHH", "\UHHHHHHHH",
// "\cX" (a control character); an escape it does not know stays as written.
// A NUL made by an escape ends the word's text there.
//   decode_ansi_c_escape(chars, i, out)  the escape at chars[i] added to out;
//                                        returns the position after it
//   decode_ansi_c(text)                  a $'…' word's text between its
//                                        quotes, as UTF-8
//   joined_lines(text)   the text with each backslash before a line break
//                        taken out with the break, as the shell joins lines
//                        before it reads a word ("ti\\<newline>me" is "time")
// The other way:
//   single_quoted(text)  the text in single quotes, which a shell reads back
//                        as the same text ("'" written "'\\''")
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace remote::danger {

size_t decode_escape(std::string_view text, size_t i, std::string& out);
std::string decode_escapes(std::string_view text);
std::string joined_lines(std::string_view text);
size_t decode_ansi_c_escape(std::span<const char32_t> chars, size_t i, std::u32string& out);
std::string decode_ansi_c(std::string_view text);
std::string single_quoted(std::string_view text);

}  // namespace remote::danger
