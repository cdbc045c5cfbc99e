#include "runner/files/search.h"

#include <dirent.h>
#include <re2/re2.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/ordered_pool.h"
#include "base/utf8.h"
#include "mask/file.h"
#include "mask/text.h"
#include "mask/trace.h"
#include "mask/zones.h"
#include "os/folders.h"
#include "os/processors.h"
#include "remote/approval/perm.h"
#include "remote/texts/secret_names.h"
#include "remote/texts/skipped.h"
#include "runner/files/literals.h"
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

// The pattern that finds, over the whole text with ^ and $ at line ends, a
// match on every line where the pattern matches on its own (and maybe on
// others: each is confirmed on its line); none when only a line-by-line
// search is exact. A line's own end lies before its "\r\n" or "\n": each
// $ outside a class and a quotation becomes "\r?$". The text's own start and
// end cannot be told from a line's there, so patterns that name them (\A, \z,
// the m flag) are searched line by line.
std::optional<std::string> whole_text_pattern(std::string_view pattern) {
  if (pattern.find("\\A") != std::string_view::npos) return std::nullopt;
  if (pattern.find("\\z") != std::string_view::npos) return std::nullopt;
  for (size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (size_t i = at + 2; i < pattern.size() && pattern[i] != ')' && pattern[i] != ':'; ++i)
      if (pattern[i] == 'm') return std::nullopt;
  }
  std::string out = "(?m)";
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\' && pattern.substr(i).starts_with("\\Q")) {  // literal up to \E
      const size_t end = pattern.find("\\E", i + 2);
      const size_t stop = end == std::string_view::npos ? pattern.size() : end + 2;
      out += pattern.substr(i, stop - i);
      i = stop;
    } else if (c == '\\') {
      out += pattern.substr(i, 2);
      i += 2;
    } else if (c == '[') {  // a class, where $ is itself
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') {
        if (pattern[j] == '\\') {
          j += 2;
        } else if (pattern.substr(j).starts_with("[:")) {
          const size_t close = pattern.find(":]", j + 2);
          j = close == std::string_view::npos ? pattern.size() : close + 2;
        } else {
          ++j;
        }
      }
      if (j >= pattern.size()) return std::nullopt;  // not a pattern RE2 took
      out += pattern.substr(i, j + 1 - i);
      i = j + 1;
    } else if (c == '$') {
      out += "(?:\\r?$)";
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A line is a hit when the pattern matches it in the masked text, so that
// what a secret hides never decides one; a text is masked only where it may
// matter. A marker the masking wrote is no text of the file: a match counts
// only where it overlaps none, so every match that counts is made of bytes
// of the text as it stands, on the line (or in the stretch) it is shown on.
// Where the pattern says which bytes a match holds (one of its literals) or
// begins with, only the lines that hold them are looked at. Otherwise every
// line is.
enum class Scope { Literals, FirstByte, Every };

struct Matcher {
  std::unique_ptr<RE2> line;
  std::unique_ptr<RE2> whole;                // none: line by line only
  std::optional<RequiredLiterals> literals;  // one is on every line that matches
  Scope scope = Scope::Every;
  std::array<bool, 256> first_bytes{};  // with FirstByte: those a match may begin with

  // Whether the pattern matches the line between the markers in it: each
  // stretch between two is searched with the whole line around it, so that
  // ^, $ and \b read the line as it is shown.
  bool line_matches(std::string_view text, const std::vector<mask::Marker>& markers) const {
    if (markers.empty()) return RE2::PartialMatch(text, *line);
    size_t from = 0;
    for (const mask::Marker& marker : markers) {
      if (line->Match(text, from, marker.from, RE2::UNANCHORED, nullptr, 0)) return true;
      from = marker.to;
    }
    return line->Match(text, from, text.size(), RE2::UNANCHORED, nullptr, 0);
  }
};

// Every marker in a line of a text masked whole, where what the masking
// wrote cannot be told from what the file held.
std::vector<mask::Marker> every_marker(std::string_view line) {
  std::vector<mask::Marker> out;
  mask::add_markers_in(line, 0, out);
  return out;
}

// What may stand before a match on its line, as ^, \b and \B tell it: the
// line's start, a word character, any other character.
constexpr std::array<std::string_view, 3> kBefore = {"", "a", " "};

// Whether the pattern may match an empty stretch somewhere on a line.
bool may_match_empty(const RE2& re) {
  for (std::string_view before : kBefore)
    for (std::string_view after : kBefore) {
      const std::string text = std::string(before) + std::string(after);
      if (re.Match(text, before.size(), before.size(), RE2::ANCHOR_BOTH, nullptr, 0)) return true;
    }
  return false;
}

// The bytes a match may begin with after `before`, added to `bytes`; false
// when they cannot be told.
bool add_first_bytes(std::string_view pattern, std::string_view before,
                     std::array<bool, 256>& bytes) {
  // The pattern after the character, as a group; a quotation left open
  // would take in the group's end.
  std::string wrapped = std::string(before) + "(?:" + std::string(pattern) + ")";
  auto re = std::make_unique<RE2>(wrapped, regex_options(kSearchMemory));
  if (!re->ok()) {
    wrapped.insert(wrapped.size() - 1, "\\E");
    re = std::make_unique<RE2>(wrapped, regex_options(kSearchMemory));
    if (!re->ok()) return false;
  }
  std::string min, max;
  if (!re->PossibleMatchRange(&min, &max, 10)) return false;
  // Every match is `before` and then a rest r with min <= before + r <= max.
  if (max == before) return true;  // only an empty rest
  const size_t n = before.size();
  const unsigned lo = min.size() > n ? static_cast<unsigned char>(min[n]) : 0;
  const unsigned hi =
      max.size() > n && max.starts_with(before) ? static_cast<unsigned char>(max[n]) : 0xFF;
  for (unsigned c = lo; c <= hi; ++c) bytes[c] = true;
  return true;
}

// The bytes a match may begin with, wherever on a line it begins; none when
// the pattern may match an empty stretch or the bytes cannot be told.
std::optional<std::array<bool, 256>> first_bytes_of(std::string_view pattern, const RE2& re) {
  if (may_match_empty(re)) return std::nullopt;
  std::array<bool, 256> bytes{};
  for (std::string_view before : kBefore)
    if (!add_first_bytes(pattern, before, bytes)) return std::nullopt;
  return bytes;
}

// Whether looking for the bytes passes over enough of a text to be worth
// it: not when a letter, a digit or a blank is among them.
bool rare_enough(const std::array<bool, 256>& bytes) {
  for (unsigned c = 0; c < 0x80; ++c)
    if (bytes[c] && (std::isalnum(static_cast<int>(c)) || c == ' ' || c == '\t' || c == '_'))
      return false;
  return true;
}

void choose_scope(Matcher& m, std::string_view pattern) {
  if (m.literals) {
    m.scope = Scope::Literals;
  } else if (auto bytes = first_bytes_of(pattern, *m.line); bytes && rare_enough(*bytes)) {
    m.scope = Scope::FirstByte;
    m.first_bytes = *bytes;
  }
}

// The first byte at or after `from` that the table holds, or npos. Bytes
// under 0x80 are passed over eight at a time when the table holds none.
size_t next_byte_of(const std::array<bool, 256>& bytes, std::string_view text, size_t from) {
  const bool high_only = std::none_of(bytes.begin(), bytes.begin() + 0x80, std::identity{});
  size_t i = from;
  if (high_only) {
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t word;
      ::memcpy(&word, text.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
    }
  }
  for (; i < text.size(); ++i)
    if (bytes[static_cast<unsigned char>(text[i])]) return i;
  return std::string_view::npos;
}

// The first `limit` characters of a text.
std::string_view first_chars(std::string_view text, size_t limit) {
  size_t i = 0;
  for (size_t n = 0; n < limit && i < text.size(); ++n) utf8::next(text, i);
  return text.substr(0, i);
}

class HitCollector {
 public:
  // `shown` gives the file's shown path, asked for at the first hit.
  HitCollector(std::function<std::string()> shown, uint64_t per_file, uint64_t max_lines)
      : shown_of_(std::move(shown)), per_file_(per_file), max_(max_lines) {}

  // Adds a hit, its line as the masked text has it; false when the search
  // must stop.
  bool add(uint64_t number, std::string_view line) {
    if (shown_.empty()) shown_ = shown_of_();
    lines.push_back(
        remote::fill("{}:{}:{}", {shown_, std::to_string(number), first_chars(line, kHitChars)}));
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
  std::function<std::string()> shown_of_;
  std::string shown_;
  uint64_t per_file_, max_;
  uint64_t in_file_ = 0;
};

// Where the line holding `at` begins, `pos` being a line's start at or before
// it.
size_t line_start(std::string_view text, size_t pos, size_t at) {
  if (at <= pos) return pos;
  const void* nl = ::memrchr(text.data() + pos, '\n', at - pos);
  return nl == nullptr ? pos : static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

// The first match of the whole-text pattern at or after `pos`, or npos.
size_t whole_match(const Matcher& m, std::string_view text, size_t pos) {
  re2::StringPiece found;
  if (!m.whole->Match(text, pos, text.size(), RE2::UNANCHORED, &found, 1))
    return std::string_view::npos;
  return static_cast<size_t>(found.data() - text.data());
}

// The number of the line that begins at `begin`, for places that never go
// back.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}
  uint64_t at(size_t begin) {
    number_ +=
        static_cast<uint64_t>(std::count(text_.begin() + static_cast<ptrdiff_t>(counted_to_),
                                         text_.begin() + static_cast<ptrdiff_t>(begin), '\n'));
    counted_to_ = begin;
    return number_;
  }

 private:
  std::string_view text_;
  uint64_t number_ = 1;
  size_t counted_to_ = 0;  // line number_ begins here
};

// A line as it is shown: a "\r" before its "\n" is part of its end; the last
// line, with no "\n", keeps one.
std::string_view without_cr(std::string_view line, bool ended) {
  if (ended && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Searches one text, judging each line as the masked text has it; false
// when the search must stop. `masked` says the text is masked already.
class TextSearch {
 public:
  TextSearch(const Matcher& m, std::string_view text, HitCollector& hits, bool masked)
      : m_(m), text_(text), hits_(hits), masked_(masked), zones_(text), lines_(text) {}

  bool run() {
    if (m_.scope == Scope::Literals) {
      finder_.emplace(*m_.literals);
      // A text holding none of the literals, or not the ones a match needs
      // together, holds no match, masked or not: a match that counts is made
      // of the text's own bytes.
      if (finder_->next(text_, 0) == npos || !finder_->text_may_match()) return true;
    }
    if (masked_ || m_.scope == Scope::Every) return run_lines();
    // Each line that may hold a match is looked at: masked where masking
    // may change it, else judged as it stands, where the whole-text pattern
    // says which lines match at its own speed.
    size_t raw_at = kUnknown;  // where the whole-text pattern matches next, from where it last ran
    for (size_t pos = 0; pos < text_.size();) {
      const size_t at = m_.scope == Scope::Literals ? finder_->next(text_, pos)
                                                    : next_byte_of(m_.first_bytes, text_, pos);
      if (at == npos) return true;
      pos = look_at(line_start(text_, pos, at), at, [&](size_t begin, std::string_view raw) {
        const bool changes = may_change(begin, raw);
        if (m_.whole && !changes) {
          if (raw_at == kUnknown || (raw_at != npos && raw_at < begin))
            raw_at = whole_match(m_, text_, begin);
          if (raw_at == npos || raw_at > begin + raw.size()) return true;
        }
        return judge_line(begin, raw, changes);
      });
      if (pos == npos) return false;
      if (hits_.file_full()) return true;
    }
    return true;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  static constexpr size_t kUnknown = npos - 1;

  // Every line of a text already masked, or of one whose pattern says
  // nothing of where a match lies: the whole-text pattern (or each line)
  // finds the lines it matches as they stand, and each line that masking
  // may change is looked at besides.
  bool run_lines() {
    size_t raw_at = kUnknown, changed_at = kUnknown;
    for (size_t pos = 0; pos < text_.size();) {
      if (raw_at == kUnknown || raw_at < pos) raw_at = m_.whole ? whole_match(m_, text_, pos) : pos;
      if (changed_at == kUnknown || changed_at < pos)
        changed_at = masked_ ? npos : next_changed(pos);
      const size_t at = std::min(raw_at, changed_at);
      if (at == npos) return true;
      const size_t line = line_start(text_, pos, at);
      // An empty match at the end of a text that ends its last line is on no
      // line: none begins after the last line end.
      if (line == text_.size()) return true;
      pos = look_at(line, at, [&](size_t begin, std::string_view raw) {
        return judge_line(begin, raw, !masked_ && may_change(begin, raw));
      });
      if (pos == npos) return false;
      if (hits_.file_full()) return true;
    }
    return true;
  }

  // Looks at the line that begins at `begin` (`at` on it): the stretch
  // holding it, judged whole, or the line itself, judged by
  // `judge(begin, line)` (false when the search must stop). Gives where the
  // next line to look at begins, or npos when the search must stop.
  template <class Judge>
  size_t look_at(size_t begin, size_t at, Judge&& judge) {
    if (const std::optional<mask::Zone> zone = masked_ ? std::nullopt : zones_.zone_at(begin))
      return judge_zone(*zone) ? zone->to : npos;
    size_t end = text_.find('\n', at);
    if (end == npos) end = text_.size();
    return judge(begin, text_.substr(begin, end - begin)) ? end + 1 : npos;
  }

  // Reads the text from the line at `begin` on for the lines that masking
  // may change and the stretches where a secret may run across lines.
  void read_in_bulk(size_t begin) {
    bulk_ = true;
    zones_.read_whole();
    changeable_ = mask::changeable_lines(text_, begin);
  }

  // Whether masking may change the line `raw` that begins at `begin`, for
  // lines that never go back. Asked of many lines, the rest of the text is
  // read for such lines, and for the stretches, a block of bytes at a time.
  bool may_change(size_t begin, std::string_view raw) {
    if (!bulk_ && ++asked_ > kAskedBeforeBulk) read_in_bulk(begin);
    if (!bulk_) return mask::line_may_change(raw);
    while (next_changeable_ < changeable_.size() && changeable_[next_changeable_] < begin)
      ++next_changeable_;
    return next_changeable_ < changeable_.size() && changeable_[next_changeable_] == begin;
  }

  // A place at or after `pos` on the next line that masking may change: one
  // that lies where a secret may run across lines, or one whose masking on
  // its own may change it. The whole text is read for them at once.
  size_t next_changed(size_t pos) {
    if (!bulk_) read_in_bulk(0);
    while (next_changeable_ < changeable_.size() && changeable_[next_changeable_] < pos)
      ++next_changeable_;
    size_t at = next_changeable_ < changeable_.size() ? changeable_[next_changeable_] : npos;
    if (const std::optional<mask::Zone> z = zones_.first_ending_after(pos))
      at = std::min(at, std::max(z->from, pos));
    return at;
  }

  // One line where no secret runs across lines: masked on its own when
  // masking may change it.
  bool judge_line(size_t begin, std::string_view raw, bool changes) {
    mask::Traced traced;
    std::vector<mask::Marker> markers;
    std::string_view line = raw;
    if (changes) {
      traced = mask::mask_traced(raw);
      markers = traced.trace.markers(traced.masked.text);
      line = traced.masked.text;
    } else if (masked_) {
      markers = every_marker(line);
    }
    line = without_cr(line, begin + raw.size() < text_.size());
    if (!m_.line_matches(line, markers)) return true;
    return hits_.add(lines_.at(begin), line);
  }

  // A stretch where a secret may run across lines: masked whole, each of
  // its masked lines numbered as the line it begins on.
  bool judge_zone(const mask::Zone& z) {
    for (const mask::MaskedLine& masked : mask::masked_lines(text_.substr(z.from, z.to - z.from))) {
      const std::string_view line = without_cr(masked.text, masked.ended);
      if (!m_.line_matches(line, masked.markers)) continue;
      if (!hits_.add(lines_.at(z.from + masked.from), line)) return false;
      if (hits_.file_full()) return true;
    }
    return true;
  }

  const Matcher& m_;
  std::string_view text_;
  HitCollector& hits_;
  bool masked_;
  mask::ZoneScanner zones_;
  LineCounter lines_;
  std::optional<RequiredLiterals::Finder> finder_;
  static constexpr size_t kAskedBeforeBulk = 32;
  size_t asked_ = 0;
  bool bulk_ = false;
  std::vector<size_t> changeable_;  // line starts, with bulk_
  size_t next_changeable_ = 0;
};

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

// A file the walk gave: opened by its name in the folder it was read from,
// or by its path when the search starts at it.
struct FileToSearch {
  std::shared_ptr<const OpenFolder> folder;
  std::string path, relative;
  size_t name_at = 0;
};

// What the search of one file gave: its hits in order (no more than the
// search's limits allow one file), or why it was passed over.
struct FileHits {
  enum class Skip { None, Binary, Large, Unread, Late };
  Skip skip = Skip::None;
  std::vector<std::string> lines;
  std::string shown;  // for a binary or large file
};

// What a search reads of a file at first: all of most source files, and
// little more than the binary test needs of a large binary one.
constexpr size_t kFirstRead = 64 * 1024;

// What every file of one search is searched with.
struct SearchContext {
  const WorkspacePaths& paths;
  const Matcher& matcher;
  uint64_t per_file, max_lines;
  Clock::time_point deadline;
  std::atomic<uint64_t>& held_lines;  // found but not yet merged
  const std::atomic<bool>& ended;     // no more hits are wanted
};

FileHits search_file(const SearchContext& c, const FileToSearch& file) {
  FileHits out;
  // A file not begun by the deadline is not begun at all, as if the files
  // were searched one after another.
  if (Clock::now() >= c.deadline) {
    out.skip = FileHits::Skip::Late;
    return out;
  }
  auto opened = file.folder ? open_regular_at(file.folder->fd(), file.path.c_str() + file.name_at)
                            : open_regular(file.path);
  if (!opened) {
    out.skip = FileHits::Skip::Unread;
    return out;
  }
  if (opened->size > kSearchFileLimit) {
    out.skip = FileHits::Skip::Large;
    out.shown = shown_relative(c.paths, file.relative);
    return out;
  }
  const Matcher& m = c.matcher;
  const bool secret = remote::is_secret_path(file.relative);
  // A file is read in one piece up to a first size, most files whole; a
  // binary file, known by its first bytes, is read no further. The
  // thread's buffers serve file after file.
  thread_local std::string bytes;
  bytes.clear();
  const int fd = opened->fd.get();
  if (!read_more(fd, bytes, kFirstRead, opened->size)) {
    out.skip = FileHits::Skip::Unread;
    return out;
  }
  if (!secret && has_nul(std::string_view(bytes).substr(0, kBinaryWindow))) {
    out.skip = FileHits::Skip::Binary;
    out.shown = shown_relative(c.paths, file.relative);
    return out;
  }
  // Fewer bytes than asked for: the end was met.
  if (bytes.size() >= kFirstRead &&
      !read_more(fd, bytes, kSearchFileLimit,
                 opened->size - std::min(opened->size, bytes.size()))) {
    out.skip = FileHits::Skip::Unread;
    return out;
  }
  std::string text;
  std::string_view view = bytes;
  if (secret) {
    text = mask::mask_file(os::display_path(file.path), bytes);
    view = text;
  } else if (!utf8::is_valid(bytes)) {
    text = decode_text(bytes);
    view = text;
  }
  HitCollector hits([&] { return shown_relative(c.paths, file.relative); }, c.per_file,
                    c.max_lines);
  TextSearch(m, view, hits, secret).run();
  out.lines = std::move(hits.lines);
  c.held_lines += out.lines.size();
  return out;
}

// Consecutive files of the walk, searched one after another by one thread:
// handing files over one by one would cost the threads more in waking one
// another than the search of a small file takes.
struct FileRun {
  std::vector<FileToSearch> files;
  size_t folders = 0;  // the folders its files keep open
};

std::vector<FileHits> search_run(const SearchContext& c, FileRun& run) {
  std::vector<FileHits> out;
  out.reserve(run.files.size());
  for (const FileToSearch& file : run.files) {
    if (c.ended) break;
    out.push_back(search_file(c, file));
    if (out.back().skip == FileHits::Skip::Late) break;
  }
  return out;
}

// The searching threads besides the caller's own, which walks the folders
// and searches as well while it waits for the oldest run's hits.
size_t search_workers() {
  return std::min<size_t>(os::usable_processors(), 8) - 1;
}

// A run grows from one file (a search that fills its lines early reads few
// files) to this many.
constexpr size_t kLongestRun = 32;
// Runs handed to the threads and not yet merged: at most this many, keeping
// at most this many folders open (a file is opened in its folder), and none
// more while the hits found and not yet merged would already fill the reply.
constexpr size_t kRunsAhead = 64;
constexpr size_t kFoldersAhead = 128;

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
  if (const auto whole_pattern = whole_text_pattern(op.pattern)) {
    auto whole = std::make_unique<RE2>(*whole_pattern, regex_options(kSearchMemory));
    if (whole->ok()) matcher.whole = std::move(whole);
  }
  matcher.literals = RequiredLiterals::of(op.pattern, regex_options(kSearchMemory));
  choose_scope(matcher, op.pattern);

  const Resolved start = resolve_path(paths, op.path);
  if (!start) return start.error();
  const Clock::time_point deadline = Clock::now() + time_limit;
  wire::reply::Lines hits;
  remote::skipped::SkippedFiles skipped;
  std::atomic<uint64_t> held_lines = 0;
  std::atomic<bool> ended = false;
  const SearchContext context{paths,        matcher,  std::max<uint64_t>(op.per_file, 1),
                              op.max_lines, deadline, held_lines,
                              ended};

  // One pool of threads searches the runs of files the walk gives, in walk
  // order; their hits join the reply in that order, so the reply is the one
  // a single thread would give.
  OrderedPool<FileRun, std::vector<FileHits>> pool(
      search_workers(), [&context](FileRun& run) { return search_run(context, run); });
  std::deque<size_t> folders_of_runs;  // of each run held, oldest first
  size_t folders_ahead = 0;
  bool timed_out = false;
  // Merges the oldest run's hits; false when the search must stop.
  const auto merge_next = [&] {
    std::optional<std::vector<FileHits>> found = pool.pop();
    if (!found) return false;
    folders_ahead -= folders_of_runs.front();
    folders_of_runs.pop_front();
    for (FileHits& file : *found) {
      held_lines -= file.lines.size();
      switch (file.skip) {
        case FileHits::Skip::Late:
          timed_out = true;
          return false;
        case FileHits::Skip::Large:
          skipped.add_large(file.shown);
          break;
        case FileHits::Skip::Binary:
          skipped.add_binary(file.shown);
          break;
        default:
          break;
      }
      for (std::string& line : file.lines) {
        hits.lines.push_back(std::move(line));
        if (hits.lines.size() >= op.max_lines) {
          hits.truncated = true;
          return false;
        }
      }
    }
    return true;
  };
  FileRun run;
  size_t run_length = 1;
  const OpenFolder* run_folder = nullptr;  // of the run's last file
  bool going = true;
  const auto hand_over = [&] {
    if (run.files.empty()) return;
    folders_ahead += run.folders;
    folders_of_runs.push_back(run.folders);
    pool.push(std::move(run));
    run = {};
    run_folder = nullptr;
    run_length = std::min(run_length * 2, kLongestRun);
  };
  // Merges while too much is held for one more run.
  const auto make_room = [&] {
    while (going && pool.size() > 0 &&
           (pool.size() >= kRunsAhead || held_lines >= op.max_lines ||
            folders_ahead + run.folders >= kFoldersAhead))
      going = merge_next();
  };
  Walker walker(*start);
  while (going) {
    auto file = next_walk_file(walker, paths);
    if (!file) break;
    if (Clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    std::string relative = relative_or_whole(paths, file->path);
    if (op.glob && !glob_filter_matches(*op.glob, relative)) continue;
    if (allowed && !allowed(relative)) continue;
    if (file->folder.get() != run_folder) {
      if (folders_ahead + run.folders >= kFoldersAhead) {
        hand_over();
        make_room();
        if (!going) break;
      }
      run_folder = file->folder.get();
      ++run.folders;
    }
    run.files.push_back(
        {std::move(file->folder), std::move(file->path), std::move(relative), file->name_at});
    if (run.files.size() >= run_length) {
      make_room();
      if (going) hand_over();
    }
  }
  if (going) hand_over();
  while (going && pool.size() > 0) going = merge_next();
  ended = true;  // the runs still going end at their next file
  if (!hits.truncated && (timed_out || walker.cut_short())) {
    if (timed_out)
      hits.lines.push_back(remote::fill("[검색 시간 상한 {}초에 닿아 여기까지만 봤습니다]",
                                        {std::to_string(kWalkTimeLimit.count())}));
    if (walker.cut_short()) hits.lines.emplace_back(kFoldersLeftOutNote);
    hits.truncated = true;
  }
  if (hits.lines.empty())
    if (auto note = remote::skipped::search_note(skipped)) hits.lines.push_back(std::move(*note));
  return hits;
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
  if (walker.cut_short()) out.truncated = true;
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
  if (walker.cut_short()) out.truncated = true;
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
