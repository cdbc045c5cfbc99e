/*
 * Compares what the plan's records hold for each path with what is on disk now, and writes back
 * the difference. apply_undo opens all records first; the helpers then reach them by tree index
 * through Opened. One pass over the items fills the lost map, the conflicts and the steps, a
 * second pass over the spans adds further losses, and only then are steps handed to restore_paths.
 * restore_files takes the same path with a plan that has no spans.
 */
#include "snapshot/undo.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "os/folders.h"
#include "remote/texts/secret_names.h"
#include "snapshot/git/queries.h"
#include "snapshot/local/paths.h"
#include "snapshot/local/track.h"
#include "snapshot/restore.h"

namespace snapshot::local {

namespace {

using Kind = PathState::Kind;
using marks::EntryKind;

// Times before 1970 become 0, as the cast to unsigned would wrap them to huge values. 2 s and 5 ns
// give 2000000005.
uint64_t mtime_ns(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ULL +
         static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

// The plan's records by tree index; an index whose record failed to open
// holds nothing.
struct Opened {
  std::vector<std::optional<Snapshot>> snaps;

  // The pointer leads into the vector, so it holds only while `snaps` does not grow; apply_undo
  // fills it before the first call.
  Snapshot* at(uint32_t i) { return i < snaps.size() && snaps[i] ? &*snaps[i] : nullptr; }
};

// A parent folder of `path` in the work tree that is a symbolic link now.
// Parents that are items of the plan themselves are about to be replaced.
bool parent_is_link(const std::string& worktree, const std::string& path,
                    const std::set<std::string>& item_files) {
  // Tests each prefix that ends before a slash: for "a/b/c.txt" these are "a" and "a/b". The last
  // component is not tested, so the item itself may be a link.
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (item_files.contains(prefix)) continue;
    struct stat st {};
    if (lstat(orvo::os::join_path(worktree, prefix).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return true;
  }
  return false;
}

// Whether the file may have been changed by someone else after the spans.
Result<bool> changed_outside(Opened& opened, const remote::wire::UndoPlan& plan,
                             const remote::wire::UndoItem& item, const std::string& path,
                             const PathState& current) {
  // Starts as true: with no expected record, or one that did not open, nothing vouches for the
  // current content.
  bool differs = true;
  if (item.expect) {
    if (Snapshot* e = opened.at(*item.expect)) {
      differs = !(ORVO_TRY(stored_state(*e, path, false)) == current);
    }
  }
  if (item.since) {
    // Looks at the gaps between spans. With spans {0,1} and {2,3} and `since` 0 it compares tree 1
    // with tree 2. This catches an outside edit even when the current content matches `expect`.
    for (size_t k = *item.since; k + 1 < plan.spans.size(); ++k) {
      Snapshot* after = opened.at(plan.spans[k].second);
      Snapshot* before = opened.at(plan.spans[k + 1].first);
      if (after == nullptr || before == nullptr) continue;
      const PathState left = ORVO_TRY(stored_state(*after, path, false));
      const PathState right = ORVO_TRY(stored_state(*before, path, false));
      if (!(left == right)) differs = true;
    }
  }
  return differs;
}

// What the stretch between a span's two records could not keep: skipped
// files that changed since, and folders that were not looked into.
void span_losses(Snapshot& a, Snapshot& b, std::map<std::string, std::string>& lost) {
  for (const auto& [key, entry] : a.root->entries) {
    const std::string place = orvo::os::join_path(a.worktree, key);
    if (entry.kind == EntryKind::Skip) {
      auto it = b.root->entries.find(key);
      if (it != b.root->entries.end() &&
          (it->second.kind == EntryKind::File || it->second.kind == EntryKind::Skip) &&
          it->second.size == entry.size && it->second.mtime == entry.mtime) {
        // Same size and time in both records: the file did not change within the span.
        continue;
      }
      struct stat st {};
      // The second record does not settle it, so the disk does: a file that still has the recorded
      // size and time is not lost.
      if (lstat(place.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != entry.size ||
          mtime_ns(st) != entry.mtime) {
        lost[key] = marks::why_word(entry.why);
      }
    } else if (entry.kind == EntryKind::Opaque) {
      const std::string name = key.empty() ? "./" : key + "/";
      // Folders marked Time or Many are listed without further checks. Others are let off if both
      // records hold the same entry or the folder still exists.
      if (entry.why != marks::Why::Time && entry.why != marks::Why::Many) {
        auto it = b.root->entries.find(key);
        if (it != b.root->entries.end() && it->second == entry) continue;
        struct stat st {};
        if (stat(place.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      }
      lost[name] = marks::why_word(entry.why);
    }
  }
  struct stat st {};
  if (a.git && lstat(orvo::os::join_path(a.worktree, ".git").c_str(), &st) != 0)
    lost[".git/"] = "repo";
}

}  // namespace

Result<remote::wire::UndoReport> apply_undo(const SnapshotContext& ctx,
                                            const remote::wire::UndoPlan& plan, bool apply,
                                            bool overwrite) {
  // restore_files relies on this lock and takes none itself.
  std::lock_guard hold(snapshot_lock());
  remote::wire::UndoReport report;

  Opened opened;
  for (const std::string& id : plan.trees) {
    Result<Snapshot> s = open_record(ctx, id);
    // A failed record still takes a slot, or later indexes would point at the wrong tree.
    opened.snaps.push_back(s ? std::optional<Snapshot>(std::move(*s)) : std::nullopt);
  }
  std::map<uint32_t, std::vector<std::string>> prefetch;
  for (const remote::wire::UndoItem& item : plan.items) {
    if (opened.at(item.to) && git::is_clean_rel_path(item.file)) {
      prefetch[item.to].push_back(item.file);
    }
  }
  for (auto& [i, paths] : prefetch) prefetch_hashes(*opened.at(i), paths);

  std::set<std::string> item_files;
  for (const remote::wire::UndoItem& item : plan.items) item_files.insert(item.file);

  std::map<std::string, std::string> lost;
  std::vector<RestoreStep> steps;
  for (const remote::wire::UndoItem& item : plan.items) {
    const bool folder_item = item.file.ends_with('/');
    const std::string path = folder_item ? item.file.substr(0, item.file.size() - 1) : item.file;
    Snapshot* to = opened.at(item.to);
    // The first check that fails gives the reason. This one must come first, as those below read
    // `to->worktree`.
    if (to == nullptr) {
      lost[item.file] = "expired";
      continue;
    }
    if (!git::is_clean_rel_path(path)) {
      lost[item.file] = "link";
      continue;
    }
    if (remote::is_secret_path(path)) {
      lost[item.file] = "secret";
      continue;
    }
    if (!path_within(orvo::os::join_path(to->worktree, path), ctx.folder)) {
      lost[item.file] = "failed";
      continue;
    }
    // An error here ends the whole call, before anything has been written.
    const PathState target = ORVO_TRY(stored_state(*to, path, folder_item));
    if (target.kind == Kind::NotKept) {
      lost[item.file] = marks::why_word(target.why);
      continue;
    }
    if (parent_is_link(to->worktree, path, item_files)) {
      lost[item.file] = "link";
      continue;
    }
    const PathState current = current_state(*to, path);
    if (current == target) continue;
    // An absent file has no content that a restore could overwrite, so it is never a conflict.
    if (current.kind != Kind::Absent && !folder_item) {
      if (ORVO_TRY(changed_outside(opened, plan, item, path, current))) {
        report.conflicts.push_back(item.file);
      }
      // A file held open against writing cannot be told apart here, so
      // nothing is listed as locked.
    }
    // A conflict becomes a step too; whether it is dropped is decided after the report is filled.
    steps.push_back({target, item.file, path, to, folder_item});
  }

  for (const auto& [before, after] : plan.spans) {
    Snapshot* a = opened.at(before);
    Snapshot* b = opened.at(after);
    if (a != nullptr && b != nullptr) span_losses(*a, *b, lost);
  }
  // A path with a step has a stored state to return to, so a loss noted by the span pass no longer
  // counts.
  for (const RestoreStep& s : steps) lost.erase(s.file);

  // Counted before the cap: 251 losses give a total of 251 and 200 listed.
  report.lost_total = lost.size();
  for (const auto& [file, why] : lost) {
    if (report.lost.size() == kLostListed) break;
    report.lost.push_back({file, why});
  }
  if (!apply) return report;

  if (!overwrite) {
    const std::set<std::string> conflicts(report.conflicts.begin(), report.conflicts.end());
    std::erase_if(steps, [&](const RestoreStep& s) { return conflicts.contains(s.file); });
  }
  report.failed = restore_paths(steps);
  return report;
}

Result<void> restore_files(const SnapshotContext& ctx,
                           const std::vector<std::pair<std::string, std::string>>& files) {
  remote::wire::UndoPlan plan;
  std::map<std::string, uint32_t> index;
  for (const auto& [file, id] : files) {
    // The size is read before the push, so it is the new tree's index. Ids A, B, A give trees {A,
    // B} and item indexes 0, 1, 0.
    auto [it, added] = index.try_emplace(id, static_cast<uint32_t>(plan.trees.size()));
    if (added) plan.trees.push_back(id);
    // Without `expect`, a differing file counts as a conflict; the overwrite flag below lets it be
    // restored anyway.
    plan.items.push_back({file, it->second, std::nullopt, std::nullopt});
  }
  const remote::wire::UndoReport report = ORVO_TRY(apply_undo(ctx, plan, true, true));
  // Every file not brought back fails the restore: one whose write failed,
  // one below a link or outside the folder, one the record did not keep
  // (its copy failed, its record expired).
  std::set<std::string> names;
  for (const remote::wire::Lost& f : report.failed) names.insert(f.file);
  for (const remote::wire::Lost& f : report.lost) names.insert(f.file);
  if (names.empty()) return {};
  std::string listed;
  for (const std::string& name : names) {
    if (!listed.empty()) listed += ", ";
    listed += name;
  }
  // The lost list is capped, so the ellipsis tells that more files are missing than are named.
  if (report.lost_total > report.lost.size()) listed += ", …";
  return fail(std::string(kNotRestored) + listed);
}

}  // namespace snapshot::local
