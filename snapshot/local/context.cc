/*
 * Gathers the facts about one work folder and opens stored records against them. open_folder
 * settles the paths and picks the git store, and the other calls read the context it returns.
 * open_record follows a record id through an archive store to its cached root, and takes other
 * text as a tree id in the context's own git store. A snapshot with a git store comes back with
 * its listing loaded, or the call fails.
 */
#include "snapshot/local/context.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/sha256.h"
#include "os/folders.h"
#include "snapshot/disk.h"
#include "snapshot/git/store.h"
#include "snapshot/local/record_cache.h"
#include "snapshot/marks/store.h"

namespace snapshot::local {

std::string canonical_or_given(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

namespace {

// Path components, empty ones dropped: "/a//b/" and "/a/b" compare equal.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into the caller's text and are valid only as long as it is.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool path_within(std::string_view inner, std::string_view outer) {
  // Components lose the leading slash, so without this check "/a" and "a" would count as the same
  // path.
  if (inner.starts_with('/') != outer.starts_with('/')) return false;
  const auto in = components(inner);
  const auto out = components(outer);
  // This also keeps in[i] within bounds below. An outer path of "/" has no components and so holds
  // every absolute path.
  if (out.size() > in.size()) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (in[i] != out[i]) return false;
  }
  return true;
}

SnapshotContext open_folder(const std::string& base, const std::string& folder,
                            const std::vector<std::string>& extra_excluded) {
  SnapshotContext ctx;
  ctx.base = base;
  (void)orvo::os::make_folders(base);
  ctx.folder = canonical_or_given(folder);
  // A store that cannot be opened, or a folder the repository ignores, leaves ctx.git empty, and
  // the folder is then handled as a plain one.
  if (auto store = git::open_git_store(base, ctx.folder)) {
    if (!git::folder_ignored(*store)) ctx.git = std::move(*store);
  }
  const char* home = getenv("HOME");
  if (home == nullptr) home = getenv("USERPROFILE");
  if (home != nullptr) ctx.home = canonical_or_given(home);
  // realpath fails on a missing path, so the base is resolved only after it was made. Its real
  // path is then excluded even when it was given through a link.
  ctx.excluded.push_back(canonical_or_given(base));
  for (const auto& extra : extra_excluded) ctx.excluded.push_back(canonical_or_given(extra));
  return ctx;
}

std::string work_root(const SnapshotContext& ctx) {
  return ctx.git ? ctx.git->work_tree : ctx.folder;
}

std::string store_dir(const SnapshotContext& ctx) {
  // The key comes from the work folder itself, also inside a git work tree, and not from
  // work_root.
  return orvo::os::join_path(ctx.base, "files-" + git::path_key(ctx.folder));
}

namespace {

// The archive store holding the record's root, in the order of preference.
std::optional<std::string> find_archive(const SnapshotContext& ctx, std::string_view id) {
  // The first store that holds the root wins: the private git store, then the folder's own, then
  // the stores found in the base. If the base cannot be listed, the first two are still tried.
  std::vector<std::string> candidates;
  if (ctx.git) candidates.push_back(orvo::os::join_path(ctx.git->git_dir, "orvo"));
  candidates.push_back(store_dir(ctx));
  if (auto names = disk::list_names(ctx.base)) {
    for (const auto& name : *names)
      candidates.push_back(orvo::os::join_path(orvo::os::join_path(ctx.base, name), "orvo"));
  }
  for (const auto& c : candidates) {
    if (marks::has_root(c, id)) return c;
  }
  return std::nullopt;
}

// The folder below the work tree, '/'-separated; "." for the top itself.
std::string prefix_inside(std::string_view folder, std::string_view top) {
  const auto in = components(folder);
  const auto out = components(top);
  std::string prefix;
  // Skips as many components as the top has, without comparing them, so the caller must have
  // checked that the folder lies within it. "/r/src/lib" below "/r" gives "src/lib".
  for (size_t i = out.size(); i < in.size(); ++i) prefix = marks::join_rel(prefix, in[i]);
  return prefix.empty() ? "." : prefix;
}

}  // namespace

Result<Snapshot> open_record(const SnapshotContext& ctx, const std::string& id) {
  Snapshot snap;
  // A record's listing is kept with it; a bare tree id is asked of git each
  // time, so that a tree the store lost is refused.
  bool recorded = false;
  if (orvo::util::is_hex_id(id)) {
    const auto archive = find_archive(ctx, id);
    if (!archive) return fail(std::string(kRecordGone));
    snap.root = ORVO_TRY(cached_root(*archive, id));
    if (!path_within(ctx.folder, snap.root->worktree)) return fail(std::string(kOtherFolder));
    snap.archive = *archive;
    snap.worktree = snap.root->worktree;
    // A plain record opens only from the very folder it was made for: the check above puts the
    // folder within the recorded one, and this one the other way round. A git record opens from
    // any folder inside its work tree.
    if (!snap.root->git) {
      if (!path_within(snap.root->worktree, ctx.folder)) return fail(std::string(kOtherFolder));
    } else {
      // The archive of a git record is the "orvo" folder inside its private store, so the parent
      // is the store itself.
      const std::string git_dir = std::filesystem::path(*archive).parent_path().string();
      snap.git = git::store_for_record(git_dir, snap.root->worktree,
                                       prefix_inside(ctx.folder, snap.root->worktree));
      snap.tree = snap.root->git;
      recorded = true;
    }
  } else {
    if (!ctx.git) return fail(std::string(kRecordGone));
    snap.worktree = ctx.git->work_tree;
    // A bare tree id has no stored root, so one without entries stands in and the listing alone
    // describes the files.
    auto root = std::make_shared<marks::FlatSnapshot>();
    root->worktree = ctx.git->work_tree;
    snap.root = std::move(root);
    snap.git = ctx.git;
    snap.tree = id;
  }
  if (snap.git) {
    Result<void> loaded;
    if (recorded) {
      if (auto listing = cached_listing(*snap.git, *snap.tree)) {
        snap.listing = *std::move(listing);
        snap.listing_loaded = true;
      } else {
        loaded = fail(std::move(listing.error()));
      }
    } else {
      loaded = ensure_listing(snap);
    }
    if (!loaded) return fail(Error(loaded.error()).context(std::string(kRecordGone)));
  }
  return snap;
}

Result<void> ensure_listing(Snapshot& snap) {
  // Repeated calls cost nothing once the listing is there. After a failed load the flag stays
  // false, so the next call tries again.
  if (snap.listing_loaded || !snap.git || !snap.tree) return {};
  snap.listing =
      std::make_shared<const git::TreeListing>(ORVO_TRY(git::list_tree(*snap.git, *snap.tree)));
  snap.listing_loaded = true;
  return {};
}

}  // namespace snapshot::local
