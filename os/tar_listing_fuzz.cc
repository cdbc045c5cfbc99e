// Fuzz target: the reader of tar's member list on any bytes. It must finish
// in time linear in its input, and what it accepts must be what a plain
// reading of the lines gives: only the kinds '-', 'd', 'l' and 'h', one
// member per line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/tar_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = orvo::os::read_tar_listing(text);
  if (!read) return 0;
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const char kind = text[at];
    if (kind != '-' && kind != 'd' && kind != 'l' && kind != 'h') __builtin_trap();
    ++lines;
    at = end + 1;
  }
  if (read->members != lines) __builtin_trap();
  return 0;
}
