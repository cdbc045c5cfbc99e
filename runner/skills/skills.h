// Custom commands and skills found in the agent dot-folders of a work folder
// (".orvo" first, then ".claude", ".opencode", ".agents", ".codex"; the path
// and name rules are remote/texts/dotdir.h). Nothing is cached: every call walks the
// folders and reads the files afresh, and nothing here fails.
//   scan_dot_folders     the lines of the dot-folder scan for the server:
//                        "T\t<folder>", "F\t<path>", "H\t<path>\t<n>\t<masked line>"
//   load_dot_folders     the commands and skills to offer in the chat, each with
//                        a one-line summary; first folder wins on a name
//   kind_labels          one display line per entry; list_text joins them
//   expand_command       whether a typed "/name args" line names one of them
//                        (the chat then sends the line unchanged)
// Lower-level steps: collect_markdown_files (the bounded walk),
// read_head_text (the first 4096 bytes of a regular file),
// one_line_summary (a description cut to one line of 80 columns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::skills {

inline constexpr int kMaxLevels = 6;           // the dot-folder itself is level 1
inline constexpr size_t kMaxPaths = 300;       // per dot-folder walk
inline constexpr size_t kHeadBytes = 4096;     // read from each file
inline constexpr size_t kMaxLineChars = 300;   // of a frontmatter line in a scan line
inline constexpr size_t kSummaryColumns = 80;  // of a description or argument hint

struct DotEntry {
  std::string name;
  std::string description;
  std::string argument_hint;
  std::string source;  // the dot-folder name
  bool is_skill = false;
};

std::vector<std::string> scan_dot_folders(const std::filesystem::path& folder,
                                          const std::vector<std::string>& names, uint64_t max);
std::vector<DotEntry> load_dot_folders(const std::filesystem::path& folder);
std::vector<std::string> kind_labels(const std::vector<DotEntry>& entries);
std::string list_text(const std::vector<DotEntry>& entries);
// `folder` is the local runner's work folder, or none when the chat has none;
// then every well-formed name that is not reserved is sent on.
bool expand_command(std::string_view typed, const std::optional<std::filesystem::path>& folder);

// Appends the Markdown files below `dir` (relative path `rel`, '/'-separated)
// in walk order. Links, non-UTF-8 names, secret-looking names and files that
// are not regular files are left out.
void collect_markdown_files(const std::filesystem::path& dir, const std::string& rel, int level,
                            std::vector<std::string>& out);
// At most kHeadBytes of a regular file as UTF-8 (invalid sequences replaced);
// empty when the file cannot be opened or is not a regular file.
std::string read_head_text(const std::filesystem::path& file);
std::string one_line_summary(std::string_view text);

}  // namespace orvo::skills
