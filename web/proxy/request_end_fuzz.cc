// Fuzz target: the end of a chunked request body, found in what a client
// sends after the head. Fed whole or in pieces (the size of each from the
// first byte), the request takes the same bytes and ends the same way, and
// never takes more than it was given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/proxy/request_end.h"

namespace {

struct Outcome {
  size_t taken = 0;
  bool ended = false;
  bool broken = false;
};

Outcome feed(std::string_view bytes, size_t piece) {
  browser::proxy::RequestEnd end({browser::proxy::Framing::Kind::Chunked, 0});
  Outcome out;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, piece);
    const size_t n = end.take(part);
    if (n > part.size()) __builtin_trap();
    out.taken += n;
    if (n < part.size()) break;
    bytes.remove_prefix(part.size());
  }
  out.ended = end.ended();
  out.broken = end.broken();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = feed(bytes, bytes.size() + 1);
  const Outcome pieces = feed(bytes, piece);
  if (whole.taken != pieces.taken || whole.ended != pieces.ended || whole.broken != pieces.broken)
    __builtin_trap();
  if (whole.ended && whole.broken) __builtin_trap();
  return 0;
}
