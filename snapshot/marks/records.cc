/*
 * Turns a node into compact JSON and names it by the hash of that text, so any change in the bytes
 * written here gives the same folder another id. The node writer appends to one string through
 * small helpers that place keys, commas and escapes, and it hands each map to a shared routine
 * with a writer for its values. Entries are built by one factory per kind, and both the entry
 * writer and the comparison switch on that kind, so a new field has to be added to each of them.
 */
#include "snapshot/marks/records.h"

#include "base/json/json.h"
#include "base/sha256.h"

namespace snapshot::marks {
namespace {

// A member name with its colon; names and fixed keys are escaped alike.
void put_key(std::string& out, std::string_view key) {
  remote::json::append_quoted(out, key);
  out += ':';
}

// Brings its own leading comma, so it can only follow another member; put_text leaves the comma to
// its caller.
void put_number(std::string& out, std::string_view key, uint64_t n) {
  out += ',';
  put_key(out, key);
  out += std::to_string(n);
}

void put_text(std::string& out, std::string_view key, std::string_view text) {
  put_key(out, key);
  remote::json::append_quoted(out, text);
}

// A comma before every member of an object but the first.
void separate(std::string& out, bool& first) {
  if (!first) out += ',';
  first = false;
}

// A non-empty map as a member of the node, its values written by write_value
// in the map's (byte) order of names.
template <class T, class F>
void put_map(std::string& out, bool& first, std::string_view key,
             const std::map<std::string, T>& map, F write_value) {
  // An empty map leaves no key at all, which is why an empty node is written as `{}`.
  if (map.empty()) return;
  separate(out, first);
  put_key(out, key);
  out += '{';
  bool first_member = true;
  for (const auto& [name, value] : map) {
    separate(out, first_member);
    put_key(out, name);
    write_value(out, value);
  }
  out += '}';
}

void write_entry(std::string& out, const Entry& e) {
  out += '{';
  put_text(out, "k", kind_word(e.kind));
  switch (e.kind) {
    case EntryKind::File:
      out += ',';
      put_text(out, "h", e.hash);
      put_number(out, "s", e.size);
      put_number(out, "t", e.mtime);
      // Written even when 0, since the reader refuses a file entry without it.
      put_number(out, "c", e.c);
      put_number(out, "m", e.mode);
      break;
    case EntryKind::Link:
      out += ',';
      put_text(out, "to", e.target);
      break;
    case EntryKind::Dir:
      break;
    case EntryKind::Skip:
      out += ',';
      put_text(out, "w", why_word(e.why));
      put_number(out, "s", e.size);
      put_number(out, "t", e.mtime);
      break;
    case EntryKind::Opaque:
      out += ',';
      put_text(out, "w", why_word(e.why));
      break;
  }
  out += '}';
}

}  // namespace

// `c` stays 0 here; a caller that needs another value sets it afterwards.
Entry Entry::file(std::string hash, uint64_t size, uint64_t mtime, uint32_t mode) {
  Entry e;
  e.kind = EntryKind::File;
  e.hash = std::move(hash);
  e.size = size;
  e.mtime = mtime;
  e.mode = mode;
  return e;
}

Entry Entry::link(std::string target) {
  Entry e;
  e.kind = EntryKind::Link;
  e.target = std::move(target);
  return e;
}

Entry Entry::dir() {
  return Entry();
}

Entry Entry::skip(Why why, uint64_t size, uint64_t mtime) {
  Entry e;
  e.kind = EntryKind::Skip;
  e.why = why;
  e.size = size;
  e.mtime = mtime;
  return e;
}

Entry Entry::opaque(Why why) {
  Entry e;
  e.kind = EntryKind::Opaque;
  e.why = why;
  return e;
}

// Fields that don't belong to the kind are ignored, so a stray size on a Dir entry doesn't matter.
bool operator==(const Entry& a, const Entry& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case EntryKind::File:
      return a.hash == b.hash && a.size == b.size && a.mtime == b.mtime && a.c == b.c &&
             a.mode == b.mode;
    case EntryKind::Link:
      return a.target == b.target;
    case EntryKind::Dir:
      return true;
    case EntryKind::Skip:
      return a.why == b.why && a.size == b.size && a.mtime == b.mtime;
    case EntryKind::Opaque:
      return a.why == b.why;
  }
  return false;
}

Encoded encode_node(const Node& node) {
  std::string out = "{";
  bool first = true;
  // A git value that is present but empty is still written, as `"git":""`, and so stays distinct
  // from an absent one. An empty worktree is left out and reads back as empty.
  if (node.git) {
    separate(out, first);
    put_text(out, "git", *node.git);
  }
  if (!node.worktree.empty()) {
    separate(out, first);
    put_text(out, "worktree", node.worktree);
  }
  put_map(out, first, "e", node.entries, write_entry);
  put_map(out, first, "d", node.dirs,
          [](std::string& o, const std::string& id) { remote::json::append_quoted(o, id); });
  out += '}';
  // The hash must be taken before the next line moves the text away.
  std::string id = orvo::util::sha256_hex(out);
  return Encoded{std::move(out), std::move(id)};
}

}  // namespace snapshot::marks
