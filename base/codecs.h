// The legacy text encodings the program meets: Korean EUC-KR (files and the
// output of Korean Windows programs) and UTF-16 (PowerShell's encoded
// commands, byte-order-marked output).
//   decode_euc_kr / decode_utf16: lossy; each malformed sequence becomes
//     U+FFFD, so they never fail.
//   decode_euc_kr_exact / decode_utf16_exact: the same walks, but the first
//     malformed sequence (a byte that starts no pair, a pair that maps to
//     nothing, a lead byte at the end; an odd length or an unpaired
//     surrogate) gives none.
//   encode_euc_kr: text back to EUC-KR, none when a character has no form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace codecs {

// EUC-KR as web browsers decode it (the code page 949 repertoire, Unified
// Hangul Code extension syllables included).
std::string decode_euc_kr(std::string_view bytes);
std::optional<std::string> decode_euc_kr_exact(std::string_view bytes);
// The EUC-KR bytes of a UTF-8 text: ASCII as it is, every other character by
// the first pair that decodes to it; none when some character has no pair
// (or the text is not valid UTF-8).
std::optional<std::string> encode_euc_kr(std::string_view text);

// UTF-16 without a byte-order mark; an unpaired surrogate or an odd final
// byte becomes U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian);
std::optional<std::string> decode_utf16_exact(std::string_view bytes, bool big_endian);

}  // namespace codecs
