// Turning a command's output bytes into text.
//   decode_output: valid UTF-8 as it is; otherwise, with the legacy rule, by
//     byte-order mark (UTF-8, UTF-16 LE/BE) or else as EUC-KR (base/codecs.h);
//     without it, UTF-8 with U+FFFD for each invalid sequence.
//   decode_output_piece: the same for a piece cut out of a longer stream, with
//     a character split at either cut set aside before the piece is judged.
// Nothing here fails: what does not decode becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orvo::os {

std::string decode_output(std::string_view bytes, bool legacy_allowed);

// `cut_front`: the stream went on before this piece, so continuation bytes at
// its start belong to a character cut in two. `cut_back`: it went on after,
// so an unfinished sequence at its end was cut. Each such run becomes one
// U+FFFD, and only a piece that is still not UTF-8 goes through the legacy
// rule (whole, the set-aside bytes included).
std::string decode_output_piece(std::string_view bytes, bool cut_front, bool cut_back);

}  // namespace orvo::os
