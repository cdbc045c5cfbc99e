// Text encodings of web pages, named and decoded as browsers do:
//   encoding_for_label: the encoding a charset label names ("euc-kr",
//     "ks_c_5601-1987", "latin1", "utf8", ...): ASCII case and surrounding
//     ASCII white space do not matter; none for a label no encoding has.
//   decode_page: the bytes as text. A byte-order mark at the start (UTF-8,
//     UTF-16LE, UTF-16BE) overrides the encoding and is dropped; what does not
//     decode becomes U+FFFD, so decoding never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

// An encoding by its standard name ("UTF-8", "EUC-KR", "windows-1252", ...).
struct Encoding {
  std::string_view name;
  bool operator==(const Encoding&) const = default;
};
inline constexpr Encoding kUtf8{"UTF-8"};

std::optional<Encoding> encoding_for_label(std::string_view label);
std::string decode_page(std::string_view bytes, Encoding encoding);

}  // namespace web
