// Fuzz target: any POSIX command line is judged without a fault, and the
// hard blocks hold every class of the system-danger test (the own names only
// add the self-kill test).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote/danger/hard_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto danger = remote::system_danger_reason(text, remote::Shell::Sh);
  const auto block = remote::hard_block_reason(text, remote::Shell::Sh, {"orvo connect"});
  if (danger && block != danger) __builtin_trap();
  return 0;
}
