// The release record of the self-update: which version is current, the file to
// download with its size and SHA-256, the list of changes and how many turns
// are running on the server.
//
//   Result<wire::Release> r = wire::release_from_value(*answer.find("release"));
//
// Read as an object or as an array of its members in declaration order; the
// failure is one line in the reader's words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"

namespace remote::wire {

struct Change {
  std::string kind;
  std::string text;
};

struct Release {
  std::string version;
  std::string file;
  uint64_t size = 0;
  std::string sha256;
  std::vector<Change> changes;  // absent: empty
  uint64_t busy_turns = 0;      // absent: 0
};

Result<Release> release_from_value(const json::Value& v);

}  // namespace remote::wire
