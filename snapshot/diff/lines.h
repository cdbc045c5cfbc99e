// The line diff of the snapshot library: used wherever two stored contents are
// compared without git.
//   split_lines(text)          lines with their line feeds; only the last may lack one
//   myers_lines(a, b)          the edit list turning a into b (at most 3000 search passes;
//                              past that the changed middle is all removed, then all added)
//   line_counts(old, new)      (additions, deletions)
//   looks_binary(content)      a zero byte among the first 8000 bytes
// Nothing here fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace snapshot::diff {

enum class DiffOp : uint8_t { Same = 0, Removed = 1, Added = 2 };

// The most edit distance the search looks for before it gives up aligning.
inline constexpr int64_t kMaxPasses = 3000;
// How much of a content the binary test looks at.
inline constexpr size_t kBinaryWindow = 8000;

std::vector<std::string_view> split_lines(std::string_view text);

std::vector<DiffOp> myers_lines(const std::vector<std::string_view>& a,
                                const std::vector<std::string_view>& b);

struct LineCounts {
  uint64_t additions = 0;
  uint64_t deletions = 0;

  friend bool operator==(const LineCounts&, const LineCounts&) = default;
};

LineCounts line_counts(std::string_view old_text, std::string_view new_text);

bool looks_binary(std::string_view content);

}  // namespace snapshot::diff
