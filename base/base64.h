// Standard Base64 (RFC 4648, section 4) with "=" padding: four characters for
// every started group of three bytes; an empty input gives an empty text.
#pragma once

#include <string>
#include <string_view>

namespace codecs {

std::string base64_encode(std::string_view bytes);

}  // namespace codecs
