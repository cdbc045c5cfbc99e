// Questions about one path of an opened record, or of the work folder now.
//   stored_state(snap, path, as_folder)   what the record holds there
//   current_state(snap, path)             what the work folder holds there (never fails)
//   prefetch_hashes(snap, paths)          one git run for many current_state calls
//   has_entries_under / read_archived_file / prepare_parents / clear_read_only
//   decode_text(bytes)                    UTF-8, else EUC-KR, else UTF-8 with U+FFFD
//   hash_file(path)                       the archive content id (SHA-256, 64 hex digits)
//   read_link_text(path)                  a link's target; "" when unreadable
// File ids are git blob ids for git-backed records and archive ids otherwise,
// computed the same way on both sides, so an unchanged path compares equal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "snapshot/local/context.h"
#include "snapshot/marks/records.h"

namespace snapshot::local {

struct PathState {
  enum class Kind { Absent, File, Link, Folder, NotKept };
  Kind kind = Kind::Absent;
  std::string value;                        // File: content id; Link: target or blob id
  marks::Why why = marks::Why::Unreadable;  // NotKept

  static PathState absent() { return {}; }
  static PathState file(std::string id) { return {Kind::File, std::move(id)}; }
  static PathState link(std::string v) { return {Kind::Link, std::move(v)}; }
  static PathState folder() { return {Kind::Folder, {}}; }
  static PathState not_kept(marks::Why w) { return {Kind::NotKept, {}, w}; }

  friend bool operator==(const PathState& a, const PathState& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::NotKept) return a.why == b.why;
    return a.value == b.value;
  }
};

inline constexpr std::string_view kFileGone = "보관 기간이 지난 파일입니다";
// The largest file whose archived content is read back.
inline constexpr uint64_t kReadBackBytes = 2'097'152;

Result<PathState> stored_state(Snapshot& snap, std::string_view path, bool as_folder);
PathState current_state(Snapshot& snap, std::string_view path);
void prefetch_hashes(Snapshot& snap, const std::vector<std::string>& paths);
Result<bool> has_entries_under(Snapshot& snap, std::string_view path);
Result<std::optional<std::string>> read_archived_file(const Snapshot& snap, std::string_view path);
// Makes the folders above `rel` below `root`; false when one of them is not a
// plain folder (a file or a link). The last component is not examined.
Result<bool> prepare_parents(const std::string& root, std::string_view rel);
void clear_read_only(const std::string& path);
std::string decode_text(std::string_view bytes);
Result<std::string> hash_file(const std::string& path);
std::string read_link_text(const std::string& path);

}  // namespace snapshot::local
