// The folder scanner: a breadth-first walk of the work folder under an entry
// cap and a deadline, deciding which folders to enter and handing back every
// file and link with its metadata (nothing is read or hashed here).
//   ScanResult r = scan_folder(root, "", cap, deadline, ctx, rules);        outside git
//   ScanResult r = scan_subfolder(top, prefix, cap, deadline, ctx, rules, ignored);  in git
// `entries` holds what the scan decides itself: "dir" for an empty folder,
// "opaque" with a reason for a folder not looked into, "skip" "name" for a
// name that is not UTF-8, and "skip" "unreadable" for FIFOs, sockets and
// devices, which are never opened. The scan loads each listed folder's
// ".gitignore" into `rules`, so the caller can test the files with it after.
// Neither scan fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/ignore/rules.h"
#include "snapshot/local/context.h"
#include "snapshot/marks/records.h"

namespace snapshot::scan {

struct FoundFile {
  std::string path;          // relative to the scan root, '/'-separated
  std::string full_path;     // the full path
  bool link = false;         // a symbolic link: never followed
  bool read_only = false;    // the owner may not write it
  uint64_t size = 0;         // bytes, links not followed
  uint64_t modified = 0;     // last write, ns since 1970 (0 before)
  uint32_t permissions = 0;  // the permission bits (st_mode & 0777)
};

struct ScanResult {
  std::vector<FoundFile> files;                 // in the order found
  std::map<std::string, marks::Entry> entries;  // decided by the scan
};

enum class DirAction { Descend, Skip, Leave };
struct DirClass {
  DirAction action = DirAction::Descend;
  marks::Why why = marks::Why::Ignored;  // for Skip

  friend bool operator==(const DirClass&, const DirClass&) = default;
};

using Deadline = std::chrono::steady_clock::time_point;

ScanResult scan_folder(const std::string& root, const std::string& start, uint64_t max_entries,
                       Deadline deadline, const local::SnapshotContext& ctx,
                       ignore::IgnoreRules& rules);

// `ignored_folders`: folders git lists as ignored, relative to `root`, without
// the trailing '/'. `tracked`: files the snapshot tree holds already; they
// count toward the cap but their metadata is not read and they are not in
// `files`.
ScanResult scan_subfolder(const std::string& root, const std::string& start, uint64_t max_entries,
                          Deadline deadline, const local::SnapshotContext& ctx,
                          ignore::IgnoreRules& rules, const std::set<std::string>& ignored_folders,
                          const std::set<std::string>& tracked = {});

// The classifier of a folder outside git: `rel` its relative path, `name`
// its last component, `parent` the full path of the folder being listed.
DirClass classify_dir(const local::SnapshotContext& ctx, std::string_view rel,
                      std::string_view name, const std::string& parent,
                      const ignore::IgnoreRules& rules);

// Nanoseconds since 1970 of a file time; 0 before 1970.
uint64_t time_ns(const struct timespec& t);

}  // namespace snapshot::scan
