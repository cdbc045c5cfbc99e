// Fuzz target: a chain of classes answers as the regex does. The input is a
// pattern, a NUL byte and a text; where the pattern reads as a chain, the
// chain's answer on the text must be the regex's.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runner/files/class_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string pattern(input.substr(0, nul));
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(pattern, options);
  if (!re.ok()) return 0;
  const auto chain = orvo::files::class_chain_of(pattern);
  if (!chain) return 0;
  const std::string_view text = input.substr(nul + 1);
  if (chain->matches(text) != re.Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0))
    __builtin_trap();
  return 0;
}
