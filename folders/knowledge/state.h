// The records the knowledge sync keeps between runs, and their JSON form.
//   Base      what one synced file was at the last sync (item id, part, rev, hash)
//   Conflict  an unresolved conflict of one file
//   State     the server and namespace of the folder, the bases and conflicts
//             by path, the deletions the user confirmed
// Written pretty with a two-space indent, members in declaration order (not
// sorted), paths ascending, no final line break. Read from objects or from
// arrays of the members in that order; a missing or repeated member, a short
// array or an integer out of range fails the read. A path repeated as a key
// keeps its later value.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/error.h"

namespace remote::json {
class Value;
}  // namespace remote::json

namespace remote::filesync {

// The rev of a base whose file must be fetched again.
inline constexpr int32_t kRefetchRev = -1;

struct Base {
  int64_t id = 0;
  std::string part;  // "" an instruction, "SKILL.md", or a path inside the skill
  int32_t rev = 0;
  std::string sha;  // "" when not known yet
  friend bool operator==(const Base&, const Base&) = default;
};

struct Conflict {
  int64_t id = 0;
  std::string part;
  int32_t rev = 0;   // the server's rev the conflict was raised against
  std::string copy;  // the conflict copy's path; "" when there is none
  std::string why;   // "both_new", "both_changed" or "server_deleted"
  friend bool operator==(const Conflict&, const Conflict&) = default;
};

// Paths compare byte by byte.
struct State {
  std::string server;
  int64_t ns = 0;
  std::map<std::string, Base, std::less<>> files;
  std::map<std::string, Conflict, std::less<>> conflicts;
  std::set<std::string, std::less<>> deletes;
  friend bool operator==(const State&, const State&) = default;
};

}  // namespace remote::filesync

namespace orvo::filesync {
using remote::filesync::Base;
using remote::filesync::Conflict;
using remote::filesync::kRefetchRev;
using remote::filesync::State;
}  // namespace orvo::filesync

namespace remote::wire {

std::string write_sync_state(const filesync::State& state);
std::string write_sync_base(const filesync::Base& base);
std::string write_sync_conflict(const filesync::Conflict& conflict);

// The value should come from a parse that noted repeated names.
Result<filesync::State> read_sync_state(const json::Value& v);
Result<filesync::Base> read_base(const json::Value& v);
Result<filesync::Conflict> read_conflict(const json::Value& v);
Result<std::map<std::string, filesync::Base, std::less<>>> read_base_map(const json::Value& v);
Result<std::map<std::string, filesync::Conflict, std::less<>>> read_conflict_map(
    const json::Value& v);

// A whole state file: one state, nothing but white space after it.
Result<filesync::State> parse_sync_state(std::string_view text);

}  // namespace remote::wire
