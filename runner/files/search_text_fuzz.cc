// Fuzz target: the search of one text. The input is a pattern, a NUL byte and
// the text; an odd length searches the text as one already masked. The hits
// come in the order of their lines, each on a line the text has.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runner/files/text_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const Result<orvo::files::Matcher> m = orvo::files::compile_matcher(input.substr(0, nul));
  if (!m) return 0;
  const std::string_view text = input.substr(nul + 1);
  orvo::files::HitCollector hits([] { return std::string("f"); }, UINT64_MAX, UINT64_MAX);
  const auto end = orvo::files::search_text(*m, text, hits, size % 2 == 1,
                                            std::chrono::steady_clock::time_point::max());
  if (end != orvo::files::TextEnd::Searched) __builtin_trap();
  const uint64_t lines = 1 + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  uint64_t last = 0;
  for (const std::string& hit : hits.lines) {
    const uint64_t number = std::stoull(hit.substr(2));
    if (number <= last || number > lines) __builtin_trap();
    last = number;
  }
  return 0;
}
