// A namespace's conversations: the list, one conversation by id, the ones
// held in this folder, server times in local time, and the line commands
// "/list" and "/open N".
//
//   json::Array all = ORVO_TRY(chat::list_conversations(c, ns));
//   auto [mine, narrowed] = chat::filter_conversations_by_folder(all, folder);
//   std::string when = chat::format_local_time("2025-03-01T12:00:00Z");  // "03-01 21:00" in Seoul
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/json/json.h"
#include "chat/state.h"
#include "client/client.h"

namespace orvo::chat {

Result<remote::json::Array> list_conversations(const client::Client& c, int64_t namespace_id);
// The conversation's title; a refused request says to list with orvo -r.
Result<std::string> load_conversation(const client::Client& c, int64_t namespace_id,
                                      int64_t conversation_id);

// "/api/namespaces/{ns}" and "/api/namespaces/{ns}/conversations/{id}".
std::string namespace_path(int64_t namespace_id);
std::string conversation_path(int64_t namespace_id, int64_t conversation_id);
// The conversation's detail answer ("turns", "/revert/seq", ...); a
// transport failure or a refusal is the mapped error.
Result<remote::json::Value> fetch_conversation(const client::Client& c, int64_t namespace_id,
                                               int64_t conversation_id);
// The turns not taken back by an undo, in order (turn_is_shown).
remote::json::Array active_turns(const remote::json::Value& conversation);
// The conversation's "id", 0 when missing or no signed 64-bit integer.
int64_t conversation_id(const remote::json::Value& conversation);
// Whether "/place/folder" names the folder (trailing '/' ignored on both).
bool conversation_in_folder(const remote::json::Value& conversation, std::string_view folder);
struct FolderConversations {
  remote::json::Array conversations;
  bool narrowed = false;  // only this folder's; false when none was or no folder was given
};
FolderConversations filter_conversations_by_folder(remote::json::Array list,
                                                   const std::optional<std::string>& folder);

// "MM-DD HH:MM" of an RFC 3339 time in the local zone, each instant with the
// zone rules in force at that instant; the first 16 characters of a text
// that does not read.
std::string format_local_time(std::string_view text);
// The UTC seconds of an RFC 3339 time as the local-time display reads it.
std::optional<std::time_t> parse_rfc3339(std::string_view text);

// The memo key of the state's namespace and, with a local runner in use, its
// folder.
std::string state_conv_memo_key(const ChatState& state);
// A turn of a reopened conversation is shown unless undone: its "seq" is
// below the revert sequence number (every turn without one).
bool turn_is_shown(const remote::json::Value& turn, std::optional<int64_t> revert_seq);

Result<void> run_list_command(ChatState& state);
Result<void> run_open_command(ChatState& state, uint64_t number);

}  // namespace orvo::chat
