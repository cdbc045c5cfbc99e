// The facts and limits of one work folder's snapshots, and records opened by id.
//   SnapshotContext ctx = open_folder(base, folder, {data_dir, config_dir});   never fails
//   work_root(ctx)        the git work-tree top, else the work folder
//   store_dir(ctx)        '<base>/files-<path key>': the archive store of a plain folder
//   Result<Snapshot> s = open_record(ctx, id);   64 hex digits: a record; else a git tree id
// Store base layout: "files-<key>" archive stores of plain folders, "<key>"
// private git stores (each with its archive store "orvo"), "*.init-*" stores
// being made. The key is the path key of the canonical folder or top.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "snapshot/git/read_tree.h"
#include "snapshot/git/run.h"
#include "snapshot/marks/records.h"

namespace snapshot::local {

struct SnapshotContext {
  std::string base;                   // the store base folder, as given
  std::string folder;                 // the work folder, canonical when that worked
  std::vector<std::string> excluded;  // folders a scan never enters: base first
  std::optional<std::string> home;    // HOME, else USERPROFILE
  std::optional<git::GitStore> git;   // present inside a git work tree that keeps the folder

  uint64_t max_entries_plain = 50'000;
  uint64_t max_entries_git = 200'000;
  uint64_t max_file_bytes = 52'428'800;
  uint64_t quota_bytes = 2'147'483'648ULL;
  std::chrono::nanoseconds scan_time = std::chrono::seconds(10);
  std::chrono::nanoseconds archive_time = std::chrono::seconds(20);
  std::chrono::nanoseconds retention = std::chrono::seconds(604'800);
};

// One opened record; used by the thread that opened it. The record's
// entries and listing are shared with the record cache and never change.
struct Snapshot {
  std::shared_ptr<const marks::FlatSnapshot> root = std::make_shared<marks::FlatSnapshot>();
  std::optional<std::string> archive;  // the archive store holding the root
  std::string worktree;
  std::optional<git::GitStore> git;
  std::optional<std::string> tree;
  std::shared_ptr<const git::TreeListing> listing = std::make_shared<git::TreeListing>();
  bool listing_loaded = false;
  std::map<std::string, std::string> current_ids;  // work-folder path -> content id
};

inline constexpr std::string_view kRecordGone = "보관 기간이 지났거나 삭제된 기록입니다";
inline constexpr std::string_view kOtherFolder = "다른 폴더의 기록입니다";

// realpath of the path; the path as given when that fails.
std::string canonical_or_given(const std::string& path);
// `inner` equals `outer` or lies below it, compared by whole components.
bool path_within(std::string_view inner, std::string_view outer);

SnapshotContext open_folder(const std::string& base, const std::string& folder,
                            const std::vector<std::string>& extra_excluded);
std::string work_root(const SnapshotContext& ctx);
std::string store_dir(const SnapshotContext& ctx);
Result<Snapshot> open_record(const SnapshotContext& ctx, const std::string& id);

// Loads the record's tree listing once; nothing to do without a git store.
Result<void> ensure_listing(Snapshot& snap);

}  // namespace snapshot::local
