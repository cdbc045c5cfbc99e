/*
 * Takes one snapshot of a work folder and returns the id of the record it wrote. track_reporting
 * holds the process-wide lock and goes one of two ways. Outside git, the previous record is loaded
 * and the folder scanned; a found file gets its entry at once or waits in a pending list, whose
 * contents are then copied into the store. In a git work tree the contents become a tree first,
 * and the scan adds entries for what that tree leaves out. Both ways write the root before the
 * latest marker, so the marker is not moved to a record that failed to be written.
 */
#include "snapshot/local/track.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <tuple>

#include "os/folders.h"
#include "remote/texts/secret_names.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/store.h"
#include "snapshot/git/write_tree.h"
#include "snapshot/ignore/rules.h"
#include "snapshot/local/paths.h"
#include "snapshot/local/scan.h"
#include "snapshot/marks/store.h"
#include "snapshot/upkeep.h"

namespace snapshot::local {

namespace {

using marks::Entry;
using marks::Why;
using Clock = std::chrono::steady_clock;

// A clock set before 1970 gives 0 here; the cast alone would wrap it to a huge time.
uint64_t now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

// The permission bits the scan saw, so that a restore gives back an
// owner-only or executable file as it was.
uint32_t mode_of(const scan::FoundFile& f) {
  if (f.permissions != 0) return f.permissions;
  return f.read_only ? marks::kModeReadOnly : marks::kModeWritable;
}

Entry skipped(Why why, const scan::FoundFile& f) {
  return Entry::skip(why, f.size, f.modified);
}

// Points into the scan's file list, which must neither grow nor go away while these are in use.
// key() returns references, so it must not outlive the Pending it came from; the path comes last
// and settles ties, which keeps the order the same from run to run.
struct Pending {
  const scan::FoundFile* file;
  uint32_t mode;

  auto key() const { return std::tie(file->size, file->modified, mode, file->path); }
};

// The previous record's file entry at a path, if it is one.
const Entry* previous_file(const std::optional<marks::FlatSnapshot>& prev,
                           const std::string& path) {
  // A skipped file or a link in the previous record gives null as well, so a file that was not
  // kept last time is never reused.
  if (!prev) return nullptr;
  auto it = prev->entries.find(path);
  if (it == prev->entries.end() || it->second.kind != marks::EntryKind::File) return nullptr;
  return &it->second;
}

// Copies pending contents into the store, smallest first, within the quota
// and the storing deadline; what it could not keep goes to `unkept`.
void store_pending(const SnapshotContext& ctx, const std::string& store,
                   std::vector<Pending>& pending, const std::optional<marks::FlatSnapshot>& prev,
                   std::map<std::string, Entry>& entries, std::vector<remote::wire::Lost>& unkept) {
  const auto not_kept = [&](Why why, const scan::FoundFile& f) {
    entries[f.path] = skipped(why, f);
    unkept.push_back({f.path, std::string(marks::why_word(why))});
  };
  // Sizes ascend and `used` does not shrink after the one collection, so once a file misses the
  // quota the later ones miss it too.
  std::ranges::sort(pending, [](const Pending& a, const Pending& b) { return a.key() < b.key(); });
  uint64_t used = marks::folder_size(store);
  const auto deadline = Clock::now() + ctx.archive_time;
  bool collected = false;
  for (const Pending& p : pending) {
    const scan::FoundFile& f = *p.file;
    // With a quota of 100 and 95 used, a file of 10 would reach 105, so garbage is collected
    // towards 50 and the store measured again. This happens at most once per snapshot. Blobs
    // stored earlier in this loop may be named by no root yet, as the root is written after it.
    if (used + f.size > ctx.quota_bytes && !collected) {
      marks::collect_garbage(store, ctx.retention, ctx.quota_bytes / 2, kSnapshotGrace);
      used = marks::folder_size(store);
      collected = true;
    }
    // The time is checked between files only: a copy begun before the deadline is finished.
    if (Clock::now() > deadline) {
      not_kept(Why::Time, f);
    } else if (used + f.size <= ctx.quota_bytes) {
      auto blob = marks::store_blob(store, f.full_path, ctx.max_file_bytes);
      if (blob) {
        // Size and time are those of the scan, not of the copy. If the file changed in between,
        // the next scan sees a different time and reads it again.
        entries[f.path] = Entry::file(blob->hash, f.size, f.modified, p.mode);
        // Content the store already had adds nothing to the quota.
        if (blob->is_new) used += f.size;
      } else {
        not_kept(Why::Unreadable, f);
      }
    } else {
      // Over the quota: a file that kept its size may still name a blob the
      // store has, which is then kept fresh for the collection.
      const Entry* old = previous_file(prev, f.path);
      std::optional<std::string> h;
      if (old != nullptr && old->size == f.size) {
        // The hash is of the present content, so a file edited without changing its size is kept
        // only if the store has the new bytes. Checking the size first saves reading files that
        // have clearly changed.
        if (auto hashed = hash_file(f.full_path); hashed && marks::has_blob(store, *hashed)) {
          h = std::move(*hashed);
        }
      }
      if (h) {
        marks::touch(marks::blob_path(store, *h));
        entries[f.path] = Entry::file(*h, f.size, f.modified, p.mode);
      } else {
        not_kept(Why::Quota, f);
      }
    }
  }
}

Result<Tracked> track_plain(const SnapshotContext& ctx) {
  const std::string store = store_dir(ctx);
  // Taken before the scan, since the next snapshot measures the reuse window from it. With a start
  // at 10 s, a file edited at 11 s while the scan runs gives 13 < 10, which is false, so it is
  // read again.
  const uint64_t start = now_ns();
  std::optional<marks::FlatSnapshot> prev;
  uint64_t prev_time = 0;
  if (auto latest = marks::read_latest(store)) {
    if (auto root = marks::read_root(store, latest->id)) {
      prev = std::move(*root);
      prev_time = latest->time;
    }
  }
  ignore::IgnoreRules rules = ignore::new_ignore_rules(ctx.folder);
  ignore::load_gitignore(rules, ctx.folder);
  scan::ScanResult found = scan::scan_folder(ctx.folder, "", ctx.max_entries_plain,
                                             Clock::now() + ctx.scan_time, ctx, rules);
  std::map<std::string, Entry> entries = std::move(found.entries);
  std::vector<Pending> pending;
  for (const scan::FoundFile& f : found.files) {
    const uint32_t mode = mode_of(f);
    // The first match gives the reason: an ignored secret file is recorded as Ignored, and a link
    // named .git as a link.
    if (ignore::is_ignored(rules, f.path, false)) {
      entries[f.path] = skipped(Why::Ignored, f);
    } else if (f.link) {
      entries[f.path] = Entry::link(read_link_text(f.full_path));
    } else if (f.path == ".git" || f.path.ends_with("/.git")) {
      entries[f.path] = skipped(Why::Repo, f);
    } else if (remote::is_secret_path(f.path)) {
      entries[f.path] = skipped(Why::Secret, f);
    } else if (f.size > ctx.max_file_bytes) {
      entries[f.path] = skipped(Why::Big, f);
    } else if (const Entry* old = previous_file(prev, f.path);
               old != nullptr && old->size == f.size && old->mtime == f.modified && old->c == 0 &&
               (f.modified > UINT64_MAX - kReuseWindowNs
                    ? UINT64_MAX
                    : f.modified + kReuseWindowNs) < prev_time &&
               marks::keep_blob(store, old->hash)) {
      entries[f.path] = Entry::file(old->hash, f.size, f.modified, mode);
    } else {
      pending.push_back({&f, mode});
    }
  }
  std::vector<remote::wire::Lost> unkept;
  if (!pending.empty()) store_pending(ctx, store, pending, prev, entries, unkept);
  std::ranges::sort(unkept, {}, &remote::wire::Lost::file);
  // Only the returned list is cut; the record keeps an entry for every file.
  if (unkept.size() > kUnkeptListed) unkept.resize(kUnkeptListed);

  const std::string id =
      ORVO_TRY(marks::write_root(store, {ctx.folder, std::nullopt, std::move(entries)}));
  marks::write_latest(store, id, start);
  if (maintenance_due(store, std::chrono::system_clock::now()))
    start_archive_upkeep(store, ctx.retention, ctx.quota_bytes);
  return Tracked{id, std::move(unkept)};
}

// The entries of a git snapshot: what the scan finds that the tree leaves out.
Result<std::map<std::string, Entry>> untracked_entries(const SnapshotContext& ctx,
                                                       git::WrittenTree& written) {
  const git::GitStore& store = *ctx.git;
  if (!written.listings) {
    Result<git::PathSet> indexed = git::PathSet();
    Result<std::vector<std::string>> ignored = std::vector<std::string>();
    // Each closure writes its own result, and errors are looked at only after both have run.
    git::run_together({[&] { indexed = git::indexed_paths(store); },
                       [&] { ignored = git::list_ignored(store); }});
    written.listings =
        git::IndexListings{ORVO_TRY(std::move(indexed)), ORVO_TRY(std::move(ignored))};
  }
  const git::PathSet& in_tree = written.listings->indexed;
  std::set<std::string> ignored_folders;
  for (std::string& name : written.listings->ignored) {
    // Only folders end in a slash: "build-out/" goes to the scan as "build-out", while single
    // ignored files are left for it to find.
    if (!name.ends_with('/')) continue;
    name.pop_back();
    ignored_folders.insert(std::move(name));
  }
  const std::string prefix = store.prefix == "." ? "" : store.prefix;
  ignore::IgnoreRules rules = ignore::new_ignore_rules(store.work_tree);
  ignore::load_along_path(rules, prefix);
  scan::ScanResult found =
      scan::scan_subfolder(store.work_tree, prefix, ctx.max_entries_git,
                           Clock::now() + ctx.scan_time, ctx, rules, ignored_folders, in_tree);
  std::map<std::string, Entry> entries = std::move(found.entries);
  for (const scan::FoundFile& f : found.files) {
    if (f.path == ".git") continue;
    if (f.path.ends_with("/.git")) {
      entries[f.path] = skipped(Why::Repo, f);
    } else if (remote::is_secret_path(f.path)) {
      entries[f.path] = skipped(Why::Secret, f);
    } else {
      // What is left was ignored or too big for the tree, and size alone decides which: exactly
      // kBigFileBytes is Ignored, one byte more is Big, even if an ignore rule matches it too.
      entries[f.path] = skipped(f.size <= git::kBigFileBytes ? Why::Ignored : Why::Big, f);
    }
  }
  return entries;
}

Result<Tracked> track_git(const SnapshotContext& ctx) {
  const git::GitStore& store = *ctx.git;
  git::WrittenTree written = ORVO_TRY(git::write_snapshot_tree_listed(store));
  // The ref keeps the tree whatever the record: it is made beside the scan.
  // One made for a snapshot that fails later only keeps its tree until the
  // retention pass.
  Result<std::map<std::string, Entry>> entries = std::map<std::string, Entry>();
  Result<void> ref;
  // The tree must exist before either job starts. They share `written` but touch different
  // members: one may fill in the listings, the other reads the tree id.
  git::run_together({[&] { entries = untracked_entries(ctx, written); },
                     [&] { ref = git::update_snapshot_ref(store, written.tree); }});
  const std::string archive = orvo::os::join_path(store.git_dir, "orvo");
  const std::string id = ORVO_TRY(
      marks::write_root(archive, {store.work_tree, written.tree, ORVO_TRY(std::move(entries))}));
  marks::write_latest(archive, id, now_ns());
  ORVO_TRY(std::move(ref));
  if (maintenance_due(archive, std::chrono::system_clock::now()))
    start_git_upkeep(store, ctx.retention, ctx.quota_bytes);
  return Tracked{id, {}};
}

}  // namespace

// The mutex is not recursive, so code that already holds it must not call track or
// track_reporting.
std::mutex& snapshot_lock() {
  static std::mutex lock;
  return lock;
}

Result<Tracked> track_reporting(const SnapshotContext& ctx) {
  // The sweep leaves the stores of the folder being snapshotted alone; their
  // own upkeep runs after their snapshots.
  std::vector<std::string> spared{store_dir(ctx)};
  if (ctx.git) spared.push_back(ctx.git->git_dir);
  start_sweep_once(ctx.base, ctx.retention, ctx.quota_bytes, std::move(spared));
  std::lock_guard hold(snapshot_lock());
  return ctx.git ? track_git(ctx) : track_plain(ctx);
}

// Drops the unkept list; the reasons can still be read from the record's entries.
Result<std::string> track(const SnapshotContext& ctx) {
  return ORVO_TRY(track_reporting(ctx)).id;
}

}  // namespace snapshot::local
