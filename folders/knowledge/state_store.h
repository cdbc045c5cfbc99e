// The knowledge sync's state file ".orvo/sync.json" of a work folder, and the
// small file steps that go with the records.
//   load_state(folder, &problems)   the saved state; a missing or damaged file
//                                   is the empty state; records whose paths the
//                                   sync may not touch are dropped, one problem
//                                   line each
//   save_state(folder, state)       written whole, then renamed into place
//   read_local_text(folder, path)   a local file to send: at most 256 KiB of
//                                   UTF-8
//   move_to_removed(folder, path)   moved under ".orvo/.removed/{seconds}/"
//   apply_remote_item(...)          a fetched item's files recorded, and
//                                   written where the caller entered a base
//                                   and no local change would be lost
//   resolve_deletions(...)          the user's answer about local deletions
//   conflict_details(folder, path)  both sides of one conflict as JSON
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "folders/knowledge/items.h"
#include "folders/knowledge/state.h"

namespace orvo::filesync {

inline constexpr std::string_view kStatePath = ".orvo/sync.json";
inline constexpr std::string_view kRemovedFolder = ".orvo/.removed";
// The largest local file the sync sends.
inline constexpr uint64_t kLocalTextLimit = 262'144;

State load_state(const std::string& folder, std::vector<std::string>* problems = nullptr);
Result<void> save_state(const std::string& folder, const State& state);

// "{} 을 읽지 못했습니다", "{} 이 너무 큽니다", "{} 은 글 파일이 아닙니다";
// a refused path or link fails with its own message.
Result<std::string> read_local_text(const std::string& folder, std::string_view path);
Result<void> move_to_removed(const std::string& folder, std::string_view path);

// Write failures add "{} 을 쓰지 못했습니다" to `problems`. A file changed
// here since its recorded base, other than `sent` (the file the caller just
// sent), is neither written nor recorded: its own action of the run
// carries the change.
void apply_remote_item(const std::string& folder, State& state, const ItemRow& row, int64_t id,
                       std::vector<std::string>& problems, std::string_view sent = {});

Result<void> resolve_deletions(const std::string& folder, const std::vector<std::string>& paths,
                               bool keep_deletion);

// {"mine", "path", "rev", "server", "why"}; "충돌 기록이 없습니다" without a record.
Result<remote::json::Object> conflict_details(const std::string& folder, std::string_view path);

}  // namespace orvo::filesync
