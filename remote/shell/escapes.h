// The backslash escapes echo -e and printf write (and the text of a $'…'
// word as the checks read it): "\n", "\t", octal "\0NNN" and "\NNN",
// hexadecimal "\xHH"; "\r", "\v" and "\f" as a blank, "\a", "\b", "\c", "\e"
// as nothing; any other character after a backslash as itself.
//   decode_escape(text, i, out)  the escape at text[i] (a backslash) added to
//                                out; returns the position after it
//   decode_escapes(text)         the text with every escape applied
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace remote::danger {

size_t decode_escape(std::string_view text, size_t i, std::string& out);
std::string decode_escapes(std::string_view text);

}  // namespace remote::danger
