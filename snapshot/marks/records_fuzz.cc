// Fuzz target: the record reader on any bytes. A refusal names its place; a
// record it accepts is written and read back to the same node, and writing
// that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "snapshot/marks/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto node = snapshot::marks::parse_node(text);
  if (!node) {
    if (node.error().render().find(" at line ") == std::string::npos) __builtin_trap();
    return 0;
  }
  const snapshot::marks::Encoded enc = snapshot::marks::encode_node(*node);
  const auto back = snapshot::marks::parse_node(enc.text);
  if (!back || !(*back == *node)) __builtin_trap();
  if (snapshot::marks::encode_node(*back).text != enc.text) __builtin_trap();
  return 0;
}
