// Fuzz target: any input parses without a fault, and the model it gives is
// consistent (every pipe joins two recorded commands, earlier to later).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote/shell/parse_cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  remote::ParsedCommand model;
  remote::cmdexe::parse(text, 0, model);
  for (const auto& [from, to] : model.pipes)
    if (from >= to || to >= model.commands.size()) __builtin_trap();
  return 0;
}
