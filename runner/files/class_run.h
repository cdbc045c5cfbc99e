// Lines a pattern may match found by a run of bytes every match holds: for
// a pattern that is one ASCII class repeated at least a dozen times (as
// "[0-9a-f]{32}", "\b[A-Za-z0-9]{20,}\b"), a match is a run of that many
// bytes of the class, which a wide read finds far faster than the regex.
//   std::optional<ClassRun> run = class_run_of(pattern);
//   size_t at = next_class_run(*run, text, from);  // a place in the first
//                                                  // long enough run, or npos
// It only narrows where the regex is run; the regex stays the judge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvo::files {

struct ClassRun {
  ClassRun(const std::array<bool, 128>& in_class, size_t fewest);

  std::array<bool, 128> bytes;  // the class: ASCII bytes only, no line end
  size_t length;                // the fewest a match holds in a row
  // The class for the wide read, made once: by a byte's low half, a bit for
  // each high half it is in the class with; twice, for both halves of it.
  std::array<uint8_t, 32> rows{};
};

std::optional<ClassRun> class_run_of(std::string_view pattern);

// A place in the first run of at least `run.length` bytes of the class
// that begins at or after `from`, or npos.
size_t next_class_run(const ClassRun& run, std::string_view text, size_t from);

}  // namespace orvo::files
