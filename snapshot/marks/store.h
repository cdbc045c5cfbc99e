// The archive store: snapshot records and file contents in one folder.
//   roots/<id>              an empty marker per snapshot record; its time is the record's age
//   trees/<id>              one node's exact text, named by its SHA-256
//   blobs/<h[0..2]>/<h[2..]> a file's content, named by its SHA-256
//   latest                  "<id> <time>": the latest snapshot
//   tmp-<pid>-<n>           a file being written
// Every write goes to a new temporary file that a rename moves into place;
// final names are fixed by content, so an existing file only has its time
// refreshed. Files are private (0600), folders too (0700).
//   Result<std::string> id = write_root(store, flat);  ... read_root(store, id)
//   Result<StoredBlob> b = store_blob(store, source, limit);   b->hash, b->is_new
//   collect_garbage(store, retention, budget, grace);          never fails
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "snapshot/marks/records.h"

namespace snapshot::marks {

// Creates the store folder (with missing parents), then "trees", "blobs" and
// "roots". Fails with "보관 폴더를 만들지 못했다".
Result<void> ensure_folders(const std::string& store);

// Writes a file whose name fixes its content: an existing regular file is
// only touched; else the bytes go through a temporary file. Succeeds when the
// target is a regular file afterwards, whoever wrote it; else fails with
// "보관 목록을 쓰지 못했다".
Result<void> write_if_absent(const std::string& store, const std::string& target,
                             std::string_view bytes);

// Sets the file's last-write time to now; errors are dropped.
void touch(const std::string& path);

// '<store>/blobs/<h[0..2]>/<h[2..]>'.
std::string blob_path(const std::string& store, std::string_view h);
// True for a valid id whose blob, or root marker, is a regular file.
bool has_blob(const std::string& store, std::string_view h);
bool has_root(const std::string& store, std::string_view id);
// True when the store holds the blob of a valid content id. The blob is
// touched, so that a collection running beside the caller leaves it for at
// least its grace, unless it was touched within kFreshBlob: then it has
// that time left already.
bool keep_blob(const std::string& store, std::string_view h);
// Half the shortest grace a collection is given (600 s).
inline constexpr std::chrono::seconds kFreshBlob{300};

struct StoredBlob {
  std::string hash;  // content id
  bool is_new = false;
};
// Copies the file's content into the store in one pass, hashing as it goes.
// Only a regular file is copied: a link is not followed, a pipe not waited
// on. More than `limit` bytes fails with "크기 상한 초과"; read, write and
// rename errors are returned. No temporary file is left behind.
Result<StoredBlob> store_blob(const std::string& store, const std::string& source, uint64_t limit);

// The node named by a node id. Fails with "보관 목록 값이 이상하다" for an
// invalid id, "보관 기간이 지났거나 삭제된 기록입니다" (caused by the read
// error) when it cannot be read, and the reader's refusal when it is broken.
Result<Node> read_tree(const std::string& store, std::string_view id);
// Encodes and stores one node as 'trees/<id>'; returns the node id.
Result<std::string> put_node(const std::string& store, const Node& node);

// Stores a snapshot, deepest folders first, then its root marker; returns
// the record id (the top node's id).
Result<std::string> write_root(const std::string& store, const FlatSnapshot& snapshot);
// Reads a snapshot back into its flat form.
Result<FlatSnapshot> read_root(const std::string& store, std::string_view id);
// Deletes 'roots/<id>'; errors are dropped.
void remove_root(const std::string& store, std::string_view id);

struct Latest {
  std::string id;  // not checked
  uint64_t time = 0;
};
// The latest pointer, or none when it is missing or not of the form
// "<id> <number>" (surrounding white space allowed, the number may carry '+').
std::optional<Latest> read_latest(const std::string& store);
// Replaces the latest pointer, then touches the record's root marker.
// Failures are dropped.
void write_latest(const std::string& store, std::string_view id, uint64_t time);

// Expires roots older than `retention`, then drops the oldest roots (never
// the latest, never one younger than `grace`, never the last one) while the
// reachable nodes and contents weigh more than `budget` bytes, then deletes
// unreachable node and content files and temporary files at least `grace`
// old. Never fails.
void collect_garbage(const std::string& store, std::chrono::nanoseconds retention, uint64_t budget,
                     std::chrono::nanoseconds grace);

// The age of the youngest root marker; none when "roots" cannot be listed or
// is empty.
std::optional<std::chrono::nanoseconds> youngest_root_age(const std::string& store);

// The total size of everything below the folder that is not a folder; links
// count as themselves. Folders that cannot be listed are passed over.
uint64_t folder_size(const std::string& folder);
inline uint64_t store_size(const std::string& store) {
  return folder_size(store);
}

// The reason of the first opaque entry at the empty path or at a proper
// prefix of `path`, shortest first; none when there is none.
std::optional<Why> opaque_reason_above(const FlatSnapshot& snapshot, std::string_view path);
// True when some entry lies below the folder ('<folder>/...').
bool has_path_under(const FlatSnapshot& snapshot, std::string_view folder);

// Two relative paths joined with '/'; the second alone when the first is empty.
std::string join_rel(std::string_view folder, std::string_view name);

}  // namespace snapshot::marks
