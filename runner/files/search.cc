#include "runner/files/search.h"

#include <dirent.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/utf8.h"
#include "mask/file.h"
#include "mask/text.h"
#include "os/folders.h"
#include "remote/approval/perm.h"
#include "remote/texts/secret_names.h"
#include "remote/texts/skipped.h"
#include "runner/files/path_glob.h"
#include "runner/files/read.h"
#include "runner/files/walk.h"

namespace orvo::files {
namespace wire = remote::wire;
namespace {

using Clock = std::chrono::steady_clock;

// Memory for the engines that do the searching; the pattern itself is held
// to the program limit when it is first compiled.
constexpr int64_t kSearchMemory = 64 << 20;

RE2::Options regex_options(int64_t max_mem) {
  RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(max_mem);
  return o;
}

// Whether a match over the whole text, with ^ and $ at line ends, finds every
// line that matches on its own. Line ends ("\r\n" is one) and the text's own
// start and end differ between the two, so patterns that can see them are
// searched line by line.
bool whole_text_search_is_exact(std::string_view pattern) {
  if (pattern.find('$') != std::string_view::npos) return false;
  if (pattern.find("\\A") != std::string_view::npos) return false;
  if (pattern.find("\\z") != std::string_view::npos) return false;
  for (size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (size_t i = at + 2; i < pattern.size() && pattern[i] != ')' && pattern[i] != ':'; ++i)
      if (pattern[i] == 'm') return false;
  }
  return true;
}

struct Matcher {
  std::unique_ptr<RE2> line;
  std::unique_ptr<RE2> whole;  // none: line by line only

  bool line_matches(std::string_view text) const { return RE2::PartialMatch(text, *line); }
};

// The first `limit` characters of a text.
std::string_view first_chars(std::string_view text, size_t limit) {
  size_t i = 0;
  for (size_t n = 0; n < limit && i < text.size(); ++n) utf8::next(text, i);
  return text.substr(0, i);
}

class HitCollector {
 public:
  HitCollector(uint64_t per_file, uint64_t max_lines) : per_file_(per_file), max_(max_lines) {}

  // Adds the line when the pattern matches it once masked as well, so a
  // pattern can never learn what the masking hides; false when the search
  // must stop.
  bool add(const Matcher& m, const std::string& shown, uint64_t number, std::string_view line) {
    const std::string masked = mask::mask_text(line).text;
    if (masked != line && !m.line_matches(masked)) return true;
    lines.push_back(
        remote::fill("{}:{}:{}", {shown, std::to_string(number), first_chars(masked, kHitChars)}));
    ++in_file_;
    if (lines.size() >= max_) {
      truncated = true;
      return false;
    }
    return true;
  }
  bool file_full() const { return in_file_ >= per_file_; }
  void next_file() { in_file_ = 0; }

  std::vector<std::string> lines;
  bool truncated = false;

 private:
  uint64_t per_file_, max_;
  uint64_t in_file_ = 0;
};

// Searches one text; false when the search must stop.
bool search_text(const Matcher& m, std::string_view text, const std::string& shown,
                 HitCollector& hits) {
  if (!m.whole) {
    LineSplitter lines(text);
    for (uint64_t number = 1; auto line = lines.next(); ++number) {
      if (!m.line_matches(*line)) continue;
      if (!hits.add(m, shown, number, *line)) return false;
      if (hits.file_full()) return true;
    }
    return true;
  }
  // Find candidates over the whole text, then confirm each on its line.
  size_t pos = 0;
  uint64_t number = 1;
  size_t counted_to = 0;  // line number `number` begins at `counted_to`
  while (pos < text.size()) {
    re2::StringPiece found;
    if (!m.whole->Match(text, pos, text.size(), RE2::UNANCHORED, &found, 1)) return true;
    const size_t at = static_cast<size_t>(found.data() - text.data());
    size_t begin = 0;
    if (at > 0) {
      const size_t nl = text.rfind('\n', at - 1);
      if (nl != std::string_view::npos) begin = nl + 1;
    }
    number += static_cast<uint64_t>(std::count(text.begin() + static_cast<ptrdiff_t>(counted_to),
                                               text.begin() + static_cast<ptrdiff_t>(begin), '\n'));
    counted_to = begin;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (m.line_matches(line)) {
      if (!hits.add(m, shown, number, line)) return false;
      if (hits.file_full()) return true;
    }
    pos = end + 1;
  }
  return true;
}

std::string folder_not_dir(std::string_view given) {
  return remote::fill("폴더가 아닙니다: {}", {given});
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool allowed_by(const ReadFilter& allowed, const WorkspacePaths& paths, const std::string& path) {
  return !allowed || allowed(relative_or_whole(paths, path));
}

}  // namespace

ReadFilter read_filter(const wire::PermSet& set, std::string work_folder, bool fold) {
  const auto guards_reads = [](const wire::PermRule& r) {
    return r.action == "read" && r.effect != wire::Effect::Allow;
  };
  if (std::none_of(set.rules.begin(), set.rules.end(), guards_reads) &&
      std::none_of(set.saved.begin(), set.saved.end(), guards_reads))
    return {};
  return [set, folder = std::move(work_folder), fold](std::string_view relative) {
    const auto verdict = remote::perm::check_path_rules(set, "read", folder, relative, fold);
    return verdict.kind == remote::perm::PermVerdict::Kind::Covered;
  };
}

wire::Reply search_files(const WorkspacePaths& paths, const wire::op::Search& op,
                         const ReadFilter& allowed, Clock::duration time_limit) {
  {
    const RE2 check(op.pattern, regex_options(kRegexProgramLimit));
    if (!check.ok()) return Err{ErrCode::Other, remote::fill("정규식 오류: {}", {check.error()})};
  }
  Matcher matcher;
  matcher.line = std::make_unique<RE2>(op.pattern, regex_options(kSearchMemory));
  if (whole_text_search_is_exact(op.pattern)) {
    auto whole = std::make_unique<RE2>("(?m)" + op.pattern, regex_options(kSearchMemory));
    if (whole->ok()) matcher.whole = std::move(whole);
  }

  const Resolved start = resolve_path(paths, op.path);
  if (!start) return start.error();
  const Clock::time_point deadline = Clock::now() + time_limit;
  HitCollector hits(std::max<uint64_t>(op.per_file, 1), op.max_lines);
  remote::skipped::SkippedFiles skipped;
  std::string buffer;

  Walker walker(*start);
  while (auto file = next_walk_file(walker, paths)) {
    if (Clock::now() >= deadline) {
      hits.lines.push_back(remote::fill("[검색 시간 상한 {}초에 닿아 여기까지만 봤습니다]",
                                        {std::to_string(kWalkTimeLimit.count())}));
      hits.truncated = true;
      break;
    }
    const std::string relative = relative_or_whole(paths, file->path);
    if (op.glob && !glob_filter_matches(*op.glob, relative)) continue;
    if (allowed && !allowed(relative)) continue;
    auto opened = open_regular(file->path);
    if (!opened) continue;
    if (opened->size > kSearchFileLimit) {
      skipped.add_large(shown_relative(paths, relative));
      continue;
    }
    auto bytes = read_up_to(opened->fd.get(), kSearchFileLimit);
    if (!bytes) continue;
    std::string text;
    std::string_view view;
    if (remote::is_secret_path(relative)) {
      text = mask::mask_file(os::display_path(file->path), *bytes);
      view = text;
    } else if (has_nul(std::string_view(*bytes).substr(0, kBinaryWindow))) {
      skipped.add_binary(shown_relative(paths, relative));
      continue;
    } else if (utf8::is_valid(*bytes)) {
      view = *bytes;
    } else {
      text = decode_text(*bytes);
      view = text;
    }
    hits.next_file();
    if (!search_text(matcher, view, shown_relative(paths, relative), hits)) break;
  }
  if (hits.lines.empty())
    if (auto note = remote::skipped::search_note(skipped)) hits.lines.push_back(std::move(*note));
  return wire::reply::Lines{std::move(hits.lines), hits.truncated};
}

wire::Reply find_name(const WorkspacePaths& paths, const wire::op::FindName& op,
                      const ReadFilter& allowed) {
  wire::reply::Lines out;
  Walker walker(paths.folder);
  while (auto file = next_walk_file(walker, paths)) {
    if (file->name() != op.name || !allowed_by(allowed, paths, file->path)) continue;
    out.lines.push_back(shown_path(paths, file->path));
    if (out.lines.size() >= op.max) break;
  }
  return out;
}

wire::Reply glob_files(const WorkspacePaths& paths, const wire::op::Glob& op,
                       const ReadFilter& allowed, Clock::duration time_limit) {
  const Resolved base = resolve_path(paths, op.path);
  if (!base) return base.error();
  if (!is_dir(*base)) return Err{ErrCode::NotFound, folder_not_dir(op.path)};
  std::string_view pattern = op.pattern;
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  const bool has_slash = pattern.find('/') != std::string_view::npos;
  std::string flattened(pattern);
  for (size_t at; (at = flattened.find("/**/")) != std::string::npos;)
    flattened.replace(at, 4, "/");
  const Clock::time_point deadline = Clock::now() + time_limit;
  const uint64_t max = std::max<uint64_t>(op.max, 1);

  wire::reply::Lines out;
  Walker walker(*base);
  while (auto file = next_walk_file(walker, paths)) {
    if (Clock::now() >= deadline) {
      out.truncated = true;
      break;
    }
    std::string relative;
    if (path_within(file->path, *base) && file->path.size() > base->size()) {
      relative = os::display_path(std::string_view(file->path).substr(base->size() + 1));
    } else {
      relative = os::display_path(file->path);
    }
    if (!op.hidden && (relative.starts_with('.') || relative.find("/.") != std::string::npos))
      continue;
    const bool matches = has_slash ? glob_filter_matches(pattern, relative) ||
                                         glob_filter_matches(flattened, relative)
                                   : remote::glob_path_matches(pattern, file->name());
    if (!matches || !allowed_by(allowed, paths, file->path)) continue;
    if (out.lines.size() >= max) {
      out.truncated = true;
      break;
    }
    out.lines.push_back(shown_path(paths, file->path));
  }
  return out;
}

wire::Reply list_folder(const WorkspacePaths& paths, const wire::op::List& op,
                        const ReadFilter& allowed) {
  const Resolved folder = resolve_path(paths, op.path);
  if (!folder) return folder.error();
  if (!is_dir(*folder)) return Err{ErrCode::NotFound, folder_not_dir(op.path)};
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return Err{ErrCode::Other, "폴더를 읽지 못했습니다"};
  const std::string prefix = relative_or_whole(paths, *folder);
  std::vector<std::string> folders, files;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    const std::string prefixed =
        prefix.empty() ? std::string(name) : remote::fill("{}/{}", {prefix, name});
    if (remote::has_git_component(prefixed)) continue;
    if (allowed && !allowed(prefixed)) continue;
    bool folder_entry = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN) {
      struct stat st {};
      folder_entry = ::lstat(os::join_path(*folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder_entry) {
      folders.push_back(remote::fill("{}/", {name}));
    } else {
      files.emplace_back(name);
    }
  }
  ::closedir(dir);
  // Sorting "name/" keeps the order of the bare names but for a '/' next to
  // bytes below it; sort the bare names instead.
  const auto bare = [](const std::string& a, const std::string& b) {
    return std::string_view(a).substr(0, a.size() - 1) <
           std::string_view(b).substr(0, b.size() - 1);
  };
  std::sort(folders.begin(), folders.end(), bare);
  std::sort(files.begin(), files.end());
  wire::reply::Lines out;
  out.lines = std::move(folders);
  out.lines.insert(out.lines.end(), files.begin(), files.end());
  if (out.lines.size() > op.max) {
    out.lines.resize(op.max);
    out.truncated = true;
  }
  return out;
}

}  // namespace orvo::files
