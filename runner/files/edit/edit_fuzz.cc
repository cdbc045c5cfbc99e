// Fuzz target: the edit matcher. The input is the file's text, the old text
// and the new text, split at NUL bytes. The places the ladder finds lie in
// the file, in order and apart; an edit that succeeds changes the file and
// counts at least one place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/files/edit/edit_text.h"
#include "runner/files/edit/ladder.h"
#include "runner/files/edit/replace.h"

namespace edit = remote::edit;

namespace {

// The next part of the input up to a NUL byte (or its end).
std::string_view next_part(std::string_view& rest) {
  const size_t nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view file = next_part(rest);
  const std::string_view old_text = next_part(rest);
  const std::string_view new_text = rest;

  if (!old_text.empty()) {
    const edit::Found found = edit::find_places(file, old_text);
    size_t end = 0;
    for (const edit::Range& r : found.places) {
      if (r.first < end || r.second < r.first || r.second > file.size()) __builtin_trap();
      end = r.second;
    }
    if (found.places.empty() != found.how.empty()) __builtin_trap();
    for (const edit::Range& r : edit::find_all(file, old_text))
      if (file.substr(r.first, r.second - r.first) != old_text) __builtin_trap();
  }
  (void)edit::build_replacement(old_text, "\r\n", new_text);

  const auto e = edit::edit_text(file, old_text, new_text, size % 2 == 1);
  if (e && (e->text == file || e->count == 0)) __builtin_trap();
  if (!e && e.error().empty()) __builtin_trap();
  return 0;
}
