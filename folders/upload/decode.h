// How a file's bytes become the UTF-8 text the upload sends.
//   Valid UTF-8 goes as it is (a byte-order mark stays part of it). Other
//   content is chosen by its first bytes, the marks before the NUL test:
//   FF FE is UTF-16LE and FE FF UTF-16BE (the rest after the mark), EF BB BF
//   cannot be well-formed, and without a mark a NUL byte anywhere means no
//   text, else the whole is EUC-KR. No decoder replaces what it cannot read:
//   a malformed sequence, or a decoded U+0000, means the file is no text.
//
//   Encoding e = choose_encoding(bytes.substr(0, 3), has_nul, utf8_valid);
//   std::optional<DecodedText> t = decode_content(std::move(bytes));
//   StreamDecoder d(e); d.feed(piece, out) ... d.finish(out)   // bounded pieces
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::upload {

enum class Encoding { Utf8, Utf16Le, Utf16Be, EucKr, None };

// `head`: the first (up to three) bytes; `valid_utf8` and `has_nul` of the
// whole content.
Encoding choose_encoding(std::string_view head, bool valid_utf8, bool has_nul);
// How many leading bytes the encoding skips (the UTF-16 mark).
size_t mark_length(Encoding e);

struct DecodedText {
  std::string text;
  bool converted = false;  // from UTF-16 or EUC-KR
};
std::optional<DecodedText> decode_content(std::string bytes);

// Decodes content that arrives in pieces of any length; a character split
// between pieces is kept until its end arrives. The mark, when the encoding
// has one, must be skipped by the caller.
class StreamDecoder {
 public:
  explicit StreamDecoder(Encoding e) : encoding_(e) {}
  // Appends the text of the bytes; false once the content is malformed.
  bool feed(std::string_view bytes, std::string& out);
  // False when the content ended inside a character.
  bool finish();

 private:
  bool decode(std::string_view bytes, std::string& out);
  Encoding encoding_;
  std::string carry_;
  bool failed_ = false;
};

}  // namespace orvo::upload
