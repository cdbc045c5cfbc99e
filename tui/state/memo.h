// The chat's remembered choices for one server and account, as the screen
// keeps them: the last project, namespace and model; the last conversation
// of each place ("{namespace id}@{folder}", or the namespace id alone); the
// project chosen for each work folder and when (milliseconds since 1970);
// and the agreements to send to external models (seconds since 1970).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tui {

struct Memo {
  std::string server;
  std::optional<std::string> project;
  std::optional<std::string> namespace_name;
  std::optional<std::string> model;
  std::map<std::string, int64_t> conv;
  std::map<std::string, std::string> folders;
  std::map<std::string, uint64_t> folders_at;
  std::map<std::string, uint64_t> external;
  bool operator==(const Memo&) const = default;
};

}  // namespace tui
