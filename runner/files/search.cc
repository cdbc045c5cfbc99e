#include "runner/files/search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/ordered_pool.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "os/processors.h"
#include "remote/approval/perm.h"
#include "remote/texts/secret_names.h"
#include "remote/texts/skipped.h"
#include "runner/files/path_glob.h"
#include "runner/files/read.h"
#include "runner/files/text_search.h"
#include "runner/files/walk.h"

namespace orvo::files {
namespace wire = remote::wire;
namespace {

using Clock = std::chrono::steady_clock;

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
  bool late = false;  // the deadline passed within the file, after these lines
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
  // A file in UTF-16 is known by its mark, its NUL bytes by the text it
  // holds.
  const auto binary = [&](std::string_view text) {
    if (secret || !has_nul(text.substr(0, kBinaryWindow))) return false;
    out.skip = FileHits::Skip::Binary;
    out.shown = shown_relative(c.paths, file.relative);
    return true;
  };
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (!utf16 && binary(bytes)) return out;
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
    text = mask_secret_file(file.path, bytes);
    view = text;
  } else if (!utf8::is_valid(bytes)) {
    text = decode_text(bytes);
    view = text;
    if (utf16 && binary(view)) return out;
  }
  HitCollector hits([&] { return shown_relative(c.paths, file.relative); }, c.per_file,
                    c.max_lines);
  out.late = search_text(m, view, hits, secret, c.deadline) == TextEnd::Late;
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
    if (out.back().skip == FileHits::Skip::Late || out.back().late) break;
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
  Result<Matcher> compiled = compile_matcher(op.pattern);
  if (!compiled)
    return Err{ErrCode::Other, remote::fill("정규식 오류: {}", {compiled.error().message()})};
  const Matcher& matcher = *compiled;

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
      if (file.late) {
        timed_out = true;
        return false;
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
