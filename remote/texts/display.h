// Display-text cleaning and Korean text helpers.
//   clean_display_text: control, direction-changing and invisible characters
//     become visible "\u{XXXX}" escapes; tab and line feed pass unchanged.
//   clean_display_line: the same for a text shown within one line (a file
//     name in a list), whose line feed is escaped too.
//   compose_hangul: conjoining jamo composed into syllables.
//   decode_path_pieces: a URL path split at '/', each piece percent-decoded.
//   ro_particle: "으로" or "로" after a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remote {

std::string clean_display_text(std::string_view text);
std::string clean_display_line(std::string_view text);
std::string compose_hangul(std::string_view text);
// One '/'-free piece, percent-decoded, invalid UTF-8 replaced, Hangul composed.
std::string decode_path_piece(std::string_view piece);
std::vector<std::string> collect_decoded_pieces(const std::vector<std::string_view>& pieces);
std::vector<std::string> decode_path_pieces(std::string_view path);
std::string ro_particle(std::string_view text);

// The particle rule on one code point: true when a Hangul syllable has a final
// consonant other than ㄹ (so "으로" follows).
bool takes_euro(char32_t last);

}  // namespace remote
