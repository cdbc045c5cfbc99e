// Fuzz target: the charset sniffer and page decoding. The declared charset
// of the input is sniffed and looked up as a label; the input is then decoded
// with that encoding and with a set of others. Decoding never fails and
// always gives UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "web/fetch/charset.h"
#include "web/html/sniff.h"

namespace {

constexpr std::array<std::string_view, 9> kLabels = {
    "utf-8",     "euc-kr", "windows-1252", "utf-16le", "utf-16be",
    "shift_jis", "gbk",    "iso-2022-jp",  "big5",
};

void check_decode(std::string_view bytes, std::string_view label) {
  const auto encoding = web::encoding_for_label(label);
  if (!encoding) return;
  if (!utf8::is_valid(web::decode_page(bytes, *encoding))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)web::encoding_for_label(bytes);
  if (const auto declared = web::html::sniff_body_charset(bytes)) check_decode(bytes, *declared);
  if (const auto declared = web::html::sniff_charset(bytes))
    (void)web::encoding_for_label(*declared);
  if (size > 0) check_decode(bytes.substr(1), kLabels[data[0] % kLabels.size()]);
  return 0;
}
