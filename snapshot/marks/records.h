// Snapshot records: one `Node` per folder, holding the folder's `Entry`
// values by name and its subfolders' node ids, written as compact JSON with a
// fixed key order and named by the SHA-256 of that text.
//   Encoded enc = encode_node(node);   enc.text, enc.id (64 lowercase hex digits)
//   Result<Node> n = parse_node(bytes); refusals read "missing field `c` at line 1 column 40"
//   Entry::file(h, size, mtime, mode) == other    kind and every field of the kind
// `FlatSnapshot` is the same snapshot as one map from relative path to entry;
// the archive store ("marks/store.h") converts between the two forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace snapshot::marks {

// Why something was recorded without its content. The order is fixed: it is
// the order of the reader's list of words.
enum class Why : uint8_t {
  Secret,      // the path is a secret file
  Big,         // larger than the size limit for stored content
  Quota,       // storing it would pass the store's size quota
  Time,        // the snapshot's time ran out
  Many,        // the scan's limit on entries was reached
  Unreadable,  // the content failed to copy, or the folder failed to list
  Ignored,     // ignore rules leave it out
  Folder,      // generated or tool content
  Repo,        // a nested repository
  Name,        // the name is not valid Unicode
};
inline constexpr std::string_view kWhyWords[] = {"secret",     "big",     "quota",  "time", "many",
                                                 "unreadable", "ignored", "folder", "repo", "name"};
inline std::string_view why_word(Why w) {
  return kWhyWords[static_cast<size_t>(w)];
}

enum class EntryKind : uint8_t { File, Link, Dir, Skip, Opaque };
inline constexpr std::string_view kKindWords[] = {"file", "link", "dir", "skip", "opaque"};
inline std::string_view kind_word(EntryKind k) {
  return kKindWords[static_cast<size_t>(k)];
}

// One named thing in a folder. Only the fields of its kind are written,
// read and compared; the others stay at their defaults.
struct Entry {
  EntryKind kind = EntryKind::Dir;
  std::string hash;       // "h", file: content id
  uint64_t size = 0;      // "s", file and skip: bytes when scanned
  uint64_t mtime = 0;     // "t", file and skip: last write, ns since 1970 (0 before)
  uint64_t c = 0;         // "c", file: always written as 0; a nonzero value is kept
  uint32_t mode = 0;      // "m", file: its permission bits; records written before they were
                          // kept hold 420 (0644) writable or 292 (0444) read-only
  std::string target;     // "to", link: the target as reported, "" when unreadable
  Why why = Why::Secret;  // "w", skip and opaque

  static Entry file(std::string hash, uint64_t size, uint64_t mtime, uint32_t mode);
  static Entry link(std::string target);
  static Entry dir();
  static Entry skip(Why why, uint64_t size, uint64_t mtime);
  static Entry opaque(Why why);

  friend bool operator==(const Entry& a, const Entry& b);
};

inline constexpr uint32_t kModeWritable = 0644;
inline constexpr uint32_t kModeReadOnly = 0444;

// One folder. std::string keys order by unsigned bytes, the order written.
struct Node {
  std::optional<std::string> git;           // top node in git mode: the tree id
  std::string worktree;                     // top node: the work root
  std::map<std::string, Entry> entries;     // "e"
  std::map<std::string, std::string> dirs;  // "d": subfolder name to node id

  friend bool operator==(const Node&, const Node&) = default;
};

// A snapshot as one map from '/'-separated relative path to entry; an entry
// of the top folder itself (an opaque top) stands at the empty path.
struct FlatSnapshot {
  std::string worktree;
  std::optional<std::string> git;
  std::map<std::string, Entry> entries;

  friend bool operator==(const FlatSnapshot&, const FlatSnapshot&) = default;
};

struct Encoded {
  std::string text;  // compact JSON, no trailing newline
  std::string id;    // SHA-256 of text, 64 lowercase hexadecimal digits
};

Encoded encode_node(const Node& node);

// Reads the bytes of a stored record. A refusal names the problem and where
// reading stood: "<reason> at line L column C".
Result<Node> parse_node(std::string_view bytes);

}  // namespace snapshot::marks
