/*
 * Finds what differs between two records: list_changed_files gives names, diff_records counted
 * rows, file_patch the text of one path. Each of these three opens both records and picks its
 * route with git_backed: two git-backed records go to the git helpers, two archive records are
 * matched through their entries, and a mixed pair is judged by stored_state or archived contents.
 * With equal ids, or no paths asked for, the first two return an empty result without opening a
 * record. Loading ignore rules changes the rules object, so it is passed around as mutable.
 */
#include "snapshot/changes.h"

#include <algorithm>
#include <optional>

#include "remote/texts/secret_names.h"
#include "snapshot/diff/lines.h"
#include "snapshot/diff/unified.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/read_tree.h"
#include "snapshot/local/paths.h"
#include "snapshot/marks/store.h"

namespace snapshot::local {

namespace {

using marks::Entry;
using marks::EntryKind;
using Kind = PathState::Kind;

bool git_backed(const Snapshot& s) {
  return s.git.has_value() && s.tree.has_value();
}

// True when the record holds a folder above the name that it did not look into. The name's absence
// from such a record does not prove that the file was absent.
bool covered_by_opaque(const Snapshot& s, std::string_view name) {
  return marks::opaque_reason_above(*s.root, name).has_value();
}

bool is_file_or_link(const Entry& e) {
  return e.kind == EntryKind::File || e.kind == EntryKind::Link;
}

const Entry* find_entry(const Snapshot& s, const std::string& name) {
  auto it = s.root->entries.find(name);
  return it == s.root->entries.end() ? nullptr : &it->second;
}

// Entries that count as the same content for the change list: a file and a
// skip compare by size and time, two files by content and mode.
bool same_for_listing(const Entry& a, const Entry& b) {
  const bool a_skip = a.kind == EntryKind::Skip, b_skip = b.kind == EntryKind::Skip;
  const bool a_file = a.kind == EntryKind::File, b_file = b.kind == EntryKind::File;
  if ((a_skip && (b_file || b_skip)) || (a_file && b_skip)) {
    // Only size and time are compared when a skip is involved, so a file that becomes a skip with
    // both unchanged is not a change. Between two files the time is ignored, so merely touching
    // one is not a change either.
    return a.size == b.size && a.mtime == b.mtime;
  }
  if (a_file && b_file) return a.hash == b.hash && a.mode == b.mode;
  return a == b;
}

// The dir entries of `a` that `b` no longer has as a folder, as "name/".
Result<void> vanished_folders(Snapshot& a, Snapshot& b, std::vector<std::string>& out) {
  for (const auto& [name, entry] : a.root->entries) {
    if (entry.kind != EntryKind::Dir) continue;
    const Entry* other = find_entry(b, name);
    if (other != nullptr && other->kind == EntryKind::Dir) continue;
    // The other record may lack an entry for the folder itself and still hold something below it;
    // the folder then still exists and must not be reported.
    if (ORVO_TRY(has_entries_under(b, name))) continue;
    if (covered_by_opaque(b, name)) continue;
    out.push_back(name + "/");
  }
  return {};
}

std::optional<ignore::IgnoreRules> rules_outside_git(const SnapshotContext& ctx) {
  // In a git folder the change list and the patch apply no ignore rules of their own.
  if (ctx.git) return std::nullopt;
  return ignore::new_ignore_rules(ctx.folder);
}

bool ignored(ignore::IgnoreRules& rules, std::string_view name, bool as_folder) {
  // The rules on the way to the name have to be loaded before the question is asked, or the answer
  // would miss them.
  ignore::load_along_path(rules, name);
  return ignore::is_ignored(rules, name, as_folder);
}

}  // namespace

bool archive_entry_changed(ignore::IgnoreRules* rules, const Snapshot& from, const Snapshot& to,
                           const std::string& name) {
  if (rules != nullptr && ignored(*rules, name, false)) return false;
  const Entry* e1 = find_entry(from, name);
  const Entry* e2 = find_entry(to, name);
  if (e1 == nullptr && e2 == nullptr) return false;
  // A new name counts only if the old record could have seen it; below a folder that was not
  // looked into, the file may have been there all along.
  if (e1 == nullptr) return !covered_by_opaque(from, name) && is_file_or_link(*e2);
  // A deletion has no such test for the new record, so the result depends on the direction of the
  // comparison. Folders are left to vanished_folders.
  if (e2 == nullptr) return is_file_or_link(*e1);
  if (same_for_listing(*e1, *e2)) return false;
  // A file or link that differs is a change whatever took its place, be it a folder or a skip.
  if (is_file_or_link(*e1)) return true;
  // A folder replaced by a file or link is listed under the plain name. Other old kinds, a skip
  // among them, are not listed even when the entries differ.
  if (e1->kind == EntryKind::Dir) return !covered_by_opaque(from, name) && is_file_or_link(*e2);
  return false;
}

Result<std::vector<std::string>> list_changed_files(const SnapshotContext& ctx,
                                                    const std::string& from,
                                                    const std::string& to) {
  if (from == to) return std::vector<std::string>{};
  Snapshot a = ORVO_TRY(open_record(ctx, from));
  Snapshot b = ORVO_TRY(open_record(ctx, to));
  std::optional<ignore::IgnoreRules> rules = rules_outside_git(ctx);

  std::vector<std::string> names;
  if (git_backed(a) && git_backed(b)) {
    // Opening a git-backed record reads its listing (kept for the next
    // question), so the two are compared here rather than by another git run.
    ORVO_TRY(ensure_listing(a));
    ORVO_TRY(ensure_listing(b));
    names = ORVO_TRY(git::listing_changes(*a.git, *a.listing, *b.listing));
  } else if (!git_backed(a) && !git_backed(b)) {
    // Both entry maps side by side in their (byte) order of names. A name
    // with the same entry on both sides is unchanged whatever the rules say.
    const auto& ea = a.root->entries;
    const auto& eb = b.root->entries;
    auto i = ea.begin();
    auto j = eb.begin();
    while (i != ea.end() || j != eb.end()) {
      const std::string* name;
      // Takes the smaller name and advances only its side, or both sides when the names are equal:
      // {a, c} against {b, c} visits a, b, c, with c seen once. This relies on both maps having
      // the same order.
      if (j == eb.end() || (i != ea.end() && i->first < j->first)) {
        name = &(i++)->first;
      } else if (i == ea.end() || j->first < i->first) {
        name = &(j++)->first;
      } else {
        // Compared before either iterator moves on. Equal entries are dropped here, which spares
        // them the lookups and the loading of rules.
        const bool same = same_for_listing(i->second, j->second);
        name = &(i++)->first;
        ++j;
        if (same) continue;
      }
      if (archive_entry_changed(rules ? &*rules : nullptr, a, b, *name)) names.push_back(*name);
    }
  } else {
    // Records of different kinds: only what is gone from `to` can be told.
    std::vector<std::string> candidates;
    if (git_backed(a)) {
      ORVO_TRY(ensure_listing(a));
      for (const auto& [name, entry] : *a.listing) candidates.push_back(name);
    }
    // A name may now be a candidate twice, from the listing and from the entries; the unique step
    // at the end removes the repeat.
    for (const auto& [name, entry] : a.root->entries) candidates.push_back(name);
    for (const std::string& name : candidates) {
      if (ORVO_TRY(stored_state(b, name, false)).kind == Kind::Absent) names.push_back(name);
    }
  }

  ORVO_TRY(vanished_folders(a, b, names));
  // The same search with the sides swapped finds folders that are new in `to`, so an added empty
  // folder is listed as "name/" too.
  ORVO_TRY(vanished_folders(b, a, names));
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<std::vector<remote::wire::FileDiff>> diff_records(const SnapshotContext& ctx,
                                                         const std::string& from,
                                                         const std::string& to,
                                                         const std::vector<std::string>& paths) {
  std::vector<remote::wire::FileDiff> rows;
  if (paths.empty() || from == to) return rows;
  Snapshot a = ORVO_TRY(open_record(ctx, from));
  Snapshot b = ORVO_TRY(open_record(ctx, to));
  const bool git_way = git_backed(a) && git_backed(b);
  std::optional<ignore::IgnoreRules> rules;
  // Unlike rules_outside_git, this loads rules for a mixed pair inside a git folder as well.
  if (!git_way) rules = ignore::new_ignore_rules(ctx.folder);

  if (git_way) {
    std::vector<std::string> files;
    for (const std::string& p : paths) {
      // Only plain names go to git; names ending in a slash are handled by the loop below.
      if (!p.ends_with('/')) files.push_back(p);
    }
    for (const git::TreeDiffRow& r : ORVO_TRY(git::diff_rows(*a.git, *a.tree, *b.tree, files))) {
      rows.push_back({r.path, r.status, r.additions, r.deletions, r.binary});
    }
  }

  for (const std::string& requested : paths) {
    const bool as_folder = requested.ends_with('/');
    const std::string name = as_folder ? requested.substr(0, requested.size() - 1) : requested;
    // Names that are malformed, secret or ignored get no row; they do not fail the whole request.
    if (!git::is_clean_rel_path(name)) continue;
    if (git_way && !as_folder) continue;
    if (remote::is_secret_path(name)) continue;
    if (rules && ignored(*rules, name, as_folder)) continue;
    const PathState s1 = ORVO_TRY(stored_state(a, name, as_folder));
    const PathState s2 = ORVO_TRY(stored_state(b, name, as_folder));

    std::string status;
    if (s1.kind != s2.kind) {
      status = s1.kind == Kind::Absent ? "added" : s2.kind == Kind::Absent ? "deleted" : "modified";
    } else if ((s1.kind == Kind::File || s1.kind == Kind::Link || s1.kind == Kind::NotKept) &&
               !(s1 == s2)) {
      status = "modified";
    } else {
      continue;
    }

    remote::wire::FileDiff row{requested, status, 0, 0, false};
    if (!as_folder) {
      const std::optional<std::string> old_bytes = ORVO_TRY(read_archived_file(a, name));
      const std::optional<std::string> new_bytes = ORVO_TRY(read_archived_file(b, name));
      // Present in the record but without readable content. The row then keeps its status with +0
      // -0 instead of counting against an empty text, which would report every line as changed.
      const bool old_missing = !old_bytes && s1.kind != Kind::Absent;
      const bool new_missing = !new_bytes && s2.kind != Kind::Absent;
      if (!old_missing && !new_missing) {
        // An absent side reads as empty, so a new file "x\ny\nz\n" gives +3 -0.
        const std::string_view old_text = old_bytes ? std::string_view(*old_bytes) : "";
        const std::string_view new_text = new_bytes ? std::string_view(*new_bytes) : "";
        if (diff::looks_binary(old_text) || diff::looks_binary(new_text)) {
          row.binary = true;
        } else {
          const diff::LineCounts counts = diff::line_counts(old_text, new_text);
          row.additions = counts.additions;
          row.deletions = counts.deletions;
        }
      }
    }
    rows.push_back(std::move(row));
  }

  // Puts git's rows and the loop's folder rows into one order; rows with the same name keep the
  // order in which they were added.
  std::ranges::stable_sort(rows, {}, &remote::wire::FileDiff::file);
  return rows;
}

Result<std::string> file_patch(const SnapshotContext& ctx, const std::string& from,
                               const std::string& to, const std::string& path) {
  const auto hidden = [&] { return fail(std::string(kHiddenPath) + path); };
  // Decided before any record is opened, so a refused path gives the same answer whether or not
  // the ids exist.
  if (!git::is_clean_rel_path(path) || remote::is_secret_path(path)) return hidden();
  if (std::optional<ignore::IgnoreRules> rules = rules_outside_git(ctx)) {
    if (ignored(*rules, path, false)) return hidden();
  }
  Snapshot a = ORVO_TRY(open_record(ctx, from));
  Snapshot b = ORVO_TRY(open_record(ctx, to));
  if (git_backed(a) && git_backed(b)) return git::tree_file_patch(*a.git, *a.tree, *b.tree, path);

  const std::optional<std::string> old_bytes = ORVO_TRY(read_archived_file(a, path));
  const std::optional<std::string> new_bytes = ORVO_TRY(read_archived_file(b, path));
  // Fails only if neither side has content. With one side present the other reads as empty text,
  // so a new file shows as all additions.
  if (!old_bytes && !new_bytes) return fail(std::string(kNotArchived) + path);
  const std::string_view old_text = old_bytes ? std::string_view(*old_bytes) : "";
  const std::string_view new_text = new_bytes ? std::string_view(*new_bytes) : "";
  if (diff::looks_binary(old_text) || diff::looks_binary(new_text)) {
    return "Binary files a/" + path + " and b/" + path + " differ\n";
  }
  // Whole: the reply cuts it, and so knows whether it did.
  return diff::write_unified(path, old_text, new_text);
}

}  // namespace snapshot::local
