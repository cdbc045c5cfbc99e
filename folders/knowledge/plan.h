// The knowledge sync's planner: from the state of the last sync, the hashes
// of the local files and the server's files it decides one ordered list of
// actions. Pure: the same inputs always give the same plan.
//
//   std::vector<SyncAction> actions = plan(state, local, remote, read_only, skipped);
//
// Order: files the server moved (MoveLocal) in the state's path order, then
// every path in ascending order by the decision table, then the new local
// files (RenameOnServer for a deleted instruction that reappeared under another
// path, Create, or Skip), then the deletions to confirm.
//
// A local file the scan could not take (too large, past the file limit, not
// UTF-8, unreadable) is in `skipped` with the reason: its path is left alone,
// whatever the state or the server hold, and reported with a Skip.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "folders/knowledge/state.h"

namespace remote::filesync {

// One file of one server item.
struct RemoteFile {
  std::string path;
  std::string part;
  std::optional<std::string> sha;  // none when the item was not fetched
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

struct Download {
  std::string path, part;
  int64_t id = 0;
  friend bool operator==(const Download&, const Download&) = default;
};
struct RecordBase {
  std::string path, part, sha;
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const RecordBase&, const RecordBase&) = default;
};
struct Upload {
  std::string path, part;
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const Upload&, const Upload&) = default;
};
struct Create {
  std::string path;
  friend bool operator==(const Create&, const Create&) = default;
};
struct RenameOnServer {
  std::string from, to;
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const RenameOnServer&, const RenameOnServer&) = default;
};
struct MoveLocal {
  std::string from, to;
  friend bool operator==(const MoveLocal&, const MoveLocal&) = default;
};
struct RaiseConflict {
  std::string path, part, why;
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const RaiseConflict&, const RaiseConflict&) = default;
};
struct ServerDeleted {
  std::string path;
  friend bool operator==(const ServerDeleted&, const ServerDeleted&) = default;
};
struct RemoveLocal {
  std::string path;
  friend bool operator==(const RemoveLocal&, const RemoveLocal&) = default;
};
struct ConfirmDelete {
  std::string path;
  friend bool operator==(const ConfirmDelete&, const ConfirmDelete&) = default;
};
struct DeleteOnServer {
  std::string path, part;
  int64_t id = 0;
  int32_t rev = 0;
  friend bool operator==(const DeleteOnServer&, const DeleteOnServer&) = default;
};
struct Forget {
  std::string path;
  friend bool operator==(const Forget&, const Forget&) = default;
};
struct Skip {
  std::string path, message;
  friend bool operator==(const Skip&, const Skip&) = default;
};

using SyncAction =
    std::variant<Download, RecordBase, Upload, Create, RenameOnServer, MoveLocal, RaiseConflict,
                 ServerDeleted, RemoveLocal, ConfirmDelete, DeleteOnServer, Forget, Skip>;

inline constexpr std::string_view kReadOnlyMessage = "읽기 전용 프로젝트라 서버에 올리지 않습니다";
inline constexpr std::string_view kNotKnowledgeMessage =
    "개발 지침 폴더의 .md·.txt 나 스킬 폴더(SKILL.md 가 있는 폴더) 안이 아니라 올리지 않습니다";

// Paths to hashes, and skipped paths to the reason shown for them.
using PathMap = std::map<std::string, std::string, std::less<>>;

std::vector<SyncAction> plan(const State& state, const PathMap& local,
                             const std::vector<RemoteFile>& remote, bool read_only,
                             const PathMap& skipped = {});

}  // namespace remote::filesync
