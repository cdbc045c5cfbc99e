#include "runner/skills/skills.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/utf8.h"
#include "mask/text.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"
#include "remote/texts/dotdir.h"
#include "remote/texts/secret_names.h"
#include "remote/texts/text.h"

namespace orvo::skills {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSkillLabel = "저장소 스킬";
constexpr std::string_view kCommandLabel = "저장소 명령";

bool ends_with_md(std::string_view name) {
  return name.size() > 3 && utf8::ascii_lower(name.substr(name.size() - 3)) == ".md";
}

// A dot-folder counts only as a real folder, never through a link.
bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && st.type() == fs::file_type::directory;
}

// The walk of one dot-folder, in walk order.
std::vector<std::string> walk(const fs::path& folder, std::string_view name) {
  std::vector<std::string> paths;
  collect_markdown_files(folder / name, std::string(name), 1, paths);
  return paths;
}

// UTF-8 with each maximal invalid subpart (such as a character cut short at
// the end of the read) replaced by one U+FFFD.
std::string decode_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(s, i);
    if (c != utf8::kReplacement || s.substr(at, i - at) == "\xEF\xBF\xBD") {
      out.append(s.substr(at, i - at));
      continue;
    }
    const auto lead = static_cast<unsigned char>(s[at]);
    const size_t len = utf8::sequence_length(lead);
    size_t end = at + 1;
    for (size_t k = 1; k < len && end < s.size(); ++k, ++end)
      if (!utf8::continues(lead, k, static_cast<unsigned char>(s[end]))) break;
    utf8::append(out, utf8::kReplacement);
    i = end;
  }
  return out;
}

struct Found {
  DotEntry entry;
  std::string lower;
  bool hidden = false;
};

bool has_lower_name(const std::vector<Found>& list, const std::string& lower) {
  return std::any_of(list.begin(), list.end(), [&](const Found& f) { return f.lower == lower; });
}

}  // namespace

void collect_markdown_files(const fs::path& dir, const std::string& rel, int level,
                            std::vector<std::string>& out) {
  if (level > kMaxLevels || out.size() >= kMaxPaths) return;
  struct Item {
    std::string name;
    fs::file_type type;
  };
  std::vector<Item> items;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code st_ec;
    const fs::file_status st = it->symlink_status(st_ec);
    std::string name = it->path().filename().string();
    if (st_ec || !utf8::is_valid(name) || st.type() == fs::file_type::symlink) continue;
    // Only folders and regular files: a FIFO or device named like a
    // Markdown file must never be opened for a blocking read.
    if (st.type() != fs::file_type::directory && st.type() != fs::file_type::regular) continue;
    items.push_back({std::move(name), st.type()});
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.name < b.name; });

  for (const Item& item : items) {
    if (out.size() >= kMaxPaths) return;
    std::string child = rel + "/" + item.name;
    if (remote::is_secret_file(child)) continue;
    if (item.type == fs::file_type::directory) {
      collect_markdown_files(dir / item.name, child, level + 1, out);
    } else if (ends_with_md(item.name)) {
      out.push_back(std::move(child));
    }
  }
}

std::string read_head_text(const fs::path& file) {
  // Non-blocking open and a check on the opened file: whatever replaced the
  // walked file in the meantime, a FIFO or a link is not read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(kHeadBytes);
    size_t got = 0;
    while (got < kHeadBytes) {
      const ssize_t n = ::read(fd, bytes.data() + got, kHeadBytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return decode_lossy(bytes);
}

std::vector<std::string> scan_dot_folders(const fs::path& folder,
                                          const std::vector<std::string>& names, uint64_t max) {
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    if (!is_real_folder(folder / name)) continue;
    lines.push_back("T\t" + name);
    std::vector<std::string> paths = walk(folder, name);
    std::sort(paths.begin(), paths.end());
    if (paths.size() > max) paths.resize(static_cast<size_t>(max));
    for (const std::string& path : paths) {
      lines.push_back("F\t" + path);
      const std::string head = read_head_text(folder / path);
      const std::vector<std::string_view> file_lines =
          remote::dotdir::head_lines(head, remote::dotdir::kHeadLines);
      for (size_t i = 0; i < file_lines.size(); ++i) {
        if (!remote::dotdir::is_frontmatter_line(file_lines[i])) continue;
        // Masked whole before the cut, so that a secret cut short at the
        // limit cannot slip past the masker.
        const mask::Masked masked = mask::mask_text(file_lines[i]);
        lines.push_back("H\t" + path + "\t" + std::to_string(i + 1) + "\t" +
                        std::string(utf8::first_chars(masked.text, kMaxLineChars)));
      }
    }
  }
  return lines;
}

std::vector<DotEntry> load_dot_folders(const fs::path& folder) {
  std::vector<Found> skills;
  std::vector<Found> commands;
  for (std::string_view source : remote::dotdir::kDotFolders) {
    if (!is_real_folder(folder / source)) continue;
    for (const std::string& path : walk(folder, source)) {
      std::optional<remote::dotdir::PathEntry> kind = remote::dotdir::classify_path(path);
      if (!kind) continue;
      std::vector<Found>& list = kind->is_skill ? skills : commands;
      std::string lower = remote::full_lower(kind->name);
      if (has_lower_name(list, lower) || remote::dotdir::is_reserved_name(kind->name)) continue;
      const remote::dotdir::Frontmatter fm =
          remote::dotdir::read_frontmatter(read_head_text(folder / path));
      list.push_back({.entry = {.name = std::move(kind->name),
                                .description = one_line_summary(fm.description.value_or("")),
                                .argument_hint = one_line_summary(fm.argument_hint.value_or("")),
                                .source = std::string(source),
                                .is_skill = kind->is_skill},
                      .lower = std::move(lower),
                      .hidden = fm.hidden});
    }
  }

  // A listed skill hides a command of the same name; a hidden skill hides
  // nothing, though it kept a later skill of its name out above.
  std::vector<Found> listed;
  for (Found& f : skills)
    if (!f.hidden) listed.push_back(std::move(f));
  const size_t listed_skills = listed.size();
  for (Found& f : commands) {
    const bool hidden_by_skill =
        std::any_of(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(listed_skills),
                    [&](const Found& s) { return s.lower == f.lower; });
    if (!hidden_by_skill) listed.push_back(std::move(f));
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Found& a, const Found& b) { return a.lower < b.lower; });

  std::vector<DotEntry> out;
  out.reserve(listed.size());
  for (Found& f : listed) out.push_back(std::move(f.entry));
  return out;
}

std::string one_line_summary(std::string_view text) {
  std::string joined;
  for (std::string_view word : utf8::split_white_space(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // The joined text holds no white space but single spaces, so the padding
  // of a short text is all that can trail.
  std::string cut = text::truncate_to_width(remote::clean_display_text(joined), kSummaryColumns);
  cut.erase(cut.find_last_not_of(' ') + 1);
  return cut;
}

std::vector<std::string> kind_labels(const std::vector<DotEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const DotEntry& e : entries) {
    std::string label = !e.description.empty() ? e.description
                        : e.is_skill           ? std::string(kSkillLabel)
                                               : std::string(kCommandLabel);
    if (!e.argument_hint.empty()) label += " · " + e.argument_hint;
    lines.push_back("  /" + e.name + " " + label + " (" + e.source + ")");
  }
  return lines;
}

std::string list_text(const std::vector<DotEntry>& entries) {
  std::string out;
  for (const std::string& line : kind_labels(entries)) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

bool expand_command(std::string_view typed, const std::optional<fs::path>& folder) {
  const std::optional<remote::dotdir::TypedCommand> command =
      remote::dotdir::parse_typed_command(typed);
  if (!command || remote::dotdir::is_reserved_name(command->name)) return false;
  if (!folder) return true;
  const std::string lower = remote::full_lower(command->name);
  const std::vector<DotEntry> entries = load_dot_folders(*folder);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const DotEntry& e) { return remote::full_lower(e.name) == lower; });
}

}  // namespace orvo::skills
