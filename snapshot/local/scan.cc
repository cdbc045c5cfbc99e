/*
 * Walks a folder tree breadth first and sorts what it meets into files to hand back and entries it
 * decides on the spot. Both public scans share one walk and differ in the classifier they pass,
 * which says for each subfolder whether to enter it, record it with a reason or leave it out
 * silently. The walk loads a folder's ignore rules before classifying its children, and the
 * classifiers read that same rules object, so this order matters. File and link names are not
 * tested against the rules here.
 */
#include "snapshot/local/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "base/utf8.h"
#include "os/folders.h"
#include "snapshot/marks/store.h"

namespace snapshot::scan {

namespace {

using marks::Entry;
using marks::Why;

// The reason is only a filler in these two; walk reads it for Skip alone.
constexpr DirClass kDescend{DirAction::Descend, Why::Ignored};
constexpr DirClass kLeave{DirAction::Leave, Why::Ignored};
constexpr DirClass skip(Why why) {
  return {DirAction::Skip, why};
}

// The folder's path equals one of the excluded folders.
bool is_excluded(const local::SnapshotContext& ctx, const std::string& full) {
  return std::ranges::any_of(ctx.excluded, [&](const std::string& e) {
    return local::path_within(full, e) && local::path_within(e, full);
  });
}

bool regular_file_in(const std::string& folder, std::string_view name) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as well.
  return stat(orvo::os::join_path(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Item {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN read through lstat
};

// An open folder: its names in byte order, and the folder itself, through
// which an item's metadata is read without walking the whole path again.
struct Listing {
  // Stays open as long as the listing lives, since lstat_item resolves names against this
  // descriptor.
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, closedir};
  std::vector<Item> items;

  bool lstat_item(const char* name, struct stat& st) const {
    return fstatat(dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
};

// None when the folder cannot be opened.
std::optional<Listing> list_folder(const std::string& full) {
  Listing out;
  out.dir.reset(opendir(full.c_str()));
  if (!out.dir) return std::nullopt;
  while (dirent* e = readdir(out.dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      // The item vanished between the listing and this call, so it is dropped.
      if (!out.lstat_item(e->d_name, st)) continue;
      // Anything that is not a folder, file or link is labelled DT_FIFO. The exact kind does not
      // matter, because walk reads the mode again before it decides.
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
    }
    out.items.push_back({std::string(name), type});
  }
  // readdir gives no fixed order. Sorting makes the result repeatable, including which files fall
  // inside the cap.
  std::ranges::sort(out.items, {}, &Item::name);
  return out;
}

using Classifier = std::function<DirClass(std::string_view rel, std::string_view name,
                                          const std::string& parent_full)>;

struct Queued {
  std::string rel;
  std::string full;
};

// `tracked`: files that count as found but are neither read nor returned.
ScanResult walk(const std::string& root, const std::string& start, uint64_t max_entries,
                Deadline deadline, ignore::IgnoreRules& rules, const Classifier& classify,
                const std::set<std::string>& tracked = {}) {
  ScanResult out;
  std::deque<Queued> queue;
  queue.push_back({start, start.empty() ? root : orvo::os::join_path(root, start)});
  uint64_t listed = 0;
  uint64_t found = 0;  // files returned or tracked
  while (!queue.empty()) {
    const Queued dir = std::move(queue.front());
    queue.pop_front();
    // Listed folders count here too, so a tree of many folders and few files also stops. Nothing
    // is dropped silently: every folder still queued is popped and recorded with its reason.
    if (found + listed >= max_entries) {
      out.entries[dir.rel] = Entry::opaque(Why::Many);
      continue;
    }
    // Checked once per folder, so a folder whose listing has begun is finished even if the
    // deadline passes meanwhile.
    if (std::chrono::steady_clock::now() > deadline) {
      out.entries[dir.rel] = Entry::opaque(Why::Time);
      continue;
    }
    const auto listing = list_folder(dir.full);
    if (!listing) {
      struct stat st {};
      // A folder that still exists but cannot be opened is recorded; one that was removed after it
      // was queued leaves no trace.
      if (stat(dir.full.c_str(), &st) == 0) out.entries[dir.rel] = Entry::opaque(Why::Unreadable);
      continue;
    }
    ++listed;
    ignore::load_gitignore(rules, dir.full);
    if (listing->items.empty()) {
      // An empty start folder is the scan's own root and gets no entry.
      if (dir.rel != start) out.entries[dir.rel] = Entry::dir();
      continue;
    }
    for (const Item& item : listing->items) {
      if (!utf8::is_valid(item.name)) {
        // The repaired name serves only as a key. Two names that differ just in their bad bytes
        // can share one, and then a single entry stands for both.
        out.entries[marks::join_rel(dir.rel, utf8::make_valid(item.name))] =
            Entry::skip(Why::Name, 0, 0);
        continue;
      }
      const std::string rel = marks::join_rel(dir.rel, item.name);
      if (item.type == DT_DIR) {
        const DirClass c = classify(rel, item.name, dir.full);
        if (c.action == DirAction::Descend) {
          queue.push_back({rel, orvo::os::join_path(dir.full, item.name)});
        } else if (c.action == DirAction::Skip) {
          out.entries[rel] = Entry::opaque(c.why);
        }
        continue;
      }
      // Only files count at this point. With a cap of 3 and files a to d, the first three are
      // returned, and d marks the whole folder as Many and ends its loop. Subfolders sorted after
      // d are then never queued, and the folder's own entry covers them.
      if (found >= max_entries) {
        out.entries[dir.rel] = Entry::opaque(Why::Many);
        break;
      }
      // The type is tested as well as the path: if a pipe has taken a tracked file's place, it
      // goes on to be recorded as unreadable.
      if ((item.type == DT_REG || item.type == DT_LNK) && tracked.contains(rel)) {
        ++found;
        continue;
      }
      struct stat st {};
      // The item may have vanished or turned into a folder since it was listed; either way it is
      // left out of this scan.
      if (!listing->lstat_item(item.name.c_str(), st) || S_ISDIR(st.st_mode)) continue;
      const uint64_t size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
      const uint64_t modified = time_ns(st.st_mtim);
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // FIFOs, sockets and devices: opening one could block or has effects.
        out.entries[rel] = Entry::skip(Why::Unreadable, size, modified);
        continue;
      }
      out.files.push_back({rel, orvo::os::join_path(dir.full, item.name), S_ISLNK(st.st_mode),
                           (st.st_mode & S_IWUSR) == 0, size, modified,
                           static_cast<uint32_t>(st.st_mode & 0777)});
      ++found;
    }
  }
  return out;
}

}  // namespace

uint64_t time_ns(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  // One second and 500 ns gives 1,000,000,500. The product fits in 64 bits up to about 18.4
  // billion seconds.
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(t.tv_nsec);
}

DirClass classify_dir(const local::SnapshotContext& ctx, std::string_view rel,
                      std::string_view name, const std::string& parent,
                      const ignore::IgnoreRules& rules) {
  static constexpr std::string_view kRepoNames[] = {".git", ".svn", ".bzr", "_svn", ".hg", "CVS"};
  static constexpr std::string_view kToolNames[] = {"node_modules",
                                                    "__pycache__",
                                                    ".gradle",
                                                    ".venv",
                                                    ".m2",
                                                    ".npm",
                                                    ".nuget",
                                                    ".cache",
                                                    ".rustup",
                                                    ".cargo",
                                                    ".Trash",
                                                    "$RECYCLE.BIN",
                                                    "System Volume Information"};
  const std::string full = orvo::os::join_path(parent, name);
  // Tested first, so an excluded folder leaves no entry even if its name is on one of the lists.
  if (is_excluded(ctx, full)) return kLeave;
  // Both name lists come before the ignore rules, so a line such as "!node_modules" cannot bring
  // such a folder back.
  if (std::ranges::find(kRepoNames, name) != std::end(kRepoNames)) return skip(Why::Repo);
  if (std::ranges::find(kToolNames, name) != std::end(kToolNames)) return skip(Why::Folder);
  // path_within in both directions means equality, so this applies to direct children of the home
  // folder and not to "sub/Library".
  if (ctx.home && (name == "Library" || name == "AppData") &&
      local::path_within(parent, *ctx.home) && local::path_within(*ctx.home, parent)) {
    return skip(Why::Folder);
  }
  switch (ignore::rule_verdict(rules, rel, true)) {
    case ignore::IgnoreVerdict::Kept:
      // An explicit keep rule ends the decision and so also overrides the built-in names and
      // marker files below.
      return kDescend;
    case ignore::IgnoreVerdict::Ignored:
      return skip(Why::Ignored);
    case ignore::IgnoreVerdict::NoMatch:
      break;
  }
  if (ignore::is_skipped_dir_name(name)) return skip(Why::Ignored);
  // The name alone is not enough: a "venv" folder without this file is ordinary content.
  if (name == "venv" && regular_file_in(full, "pyvenv.cfg")) return skip(Why::Folder);
  if (regular_file_in(full, "CACHEDIR.TAG")) return skip(Why::Folder);
  return kDescend;
}

ScanResult scan_folder(const std::string& root, const std::string& start, uint64_t max_entries,
                       Deadline deadline, const local::SnapshotContext& ctx,
                       ignore::IgnoreRules& rules) {
  return walk(root, start, max_entries, deadline, rules,
              [&](std::string_view rel, std::string_view name, const std::string& parent) {
                // `rules` is captured by reference, so this sees each .gitignore that walk has
                // loaded so far.
                return classify_dir(ctx, rel, name, parent, rules);
              });
}

ScanResult scan_subfolder(const std::string& root, const std::string& start, uint64_t max_entries,
                          Deadline deadline, const local::SnapshotContext& ctx,
                          ignore::IgnoreRules& rules, const std::set<std::string>& ignored_folders,
                          const std::set<std::string>& tracked) {
  const auto classify = [&](std::string_view rel, std::string_view name,
                            const std::string& parent) -> DirClass {
    const std::string full = orvo::os::join_path(parent, name);
    if (is_excluded(ctx, full)) return kLeave;
    // `rel` is relative to the root, so this matches only the top repository's own folder, which
    // gets no entry. A ".git" further down is recorded as Repo.
    if (rel == ".git") return kLeave;
    if (name == ".git") return skip(Why::Repo);
    struct stat st {};
    // Any kind of ".git" counts, since submodules and linked worktrees have a file there instead
    // of a folder. The start folder itself is never classified.
    if (stat(orvo::os::join_path(full, ".git").c_str(), &st) == 0) return skip(Why::Repo);
    // Comes before the rules, so a folder listed here is skipped even when a keep rule matches it.
    if (ignored_folders.contains(std::string(rel))) return skip(Why::Ignored);
    switch (ignore::rule_verdict(rules, rel, true)) {
      case ignore::IgnoreVerdict::Ignored:
        return skip(Why::Ignored);
      case ignore::IgnoreVerdict::Kept:
        return kDescend;
      case ignore::IgnoreVerdict::NoMatch:
        break;
    }
    return ignore::is_skipped_dir_name(name) ? skip(Why::Ignored) : kDescend;
  };
  return walk(root, start, max_entries, deadline, rules, classify, tracked);
}

}  // namespace snapshot::scan
