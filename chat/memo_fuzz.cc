// Fuzz target: the chat memo file. A record that reads is written and read
// back to the same record, and writing that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/memo.h"
#include "chat/memo_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = orvo::wire::memo_from_text(text);
  if (!record) return 0;
  const std::string written = orvo::wire::memo_to_text(*record);
  const auto back = orvo::wire::memo_from_text(written);
  if (!back || !(*back == *record)) __builtin_trap();
  if (orvo::wire::memo_to_text(*back) != written) __builtin_trap();
  return 0;
}
