// The conversation lists of the open namespace, read on workers.
//   refresh_conversation_lists: the namespace's conversations
//     (ConversationList) and its counts (NamespaceCounts, none on failure);
//     nothing without a namespace.
//   open_conversation_picker: the "대화 선택" picker, loading, filled by
//     FolderConversations (only this folder's conversations when asked and
//     a local runner is in use); without a namespace the project picker.
// List failures count as empty lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tui/message/channel.h"
#include "tui/state/tui_state.h"

namespace tui {

void refresh_conversation_lists(TuiState& state);
void open_conversation_picker(TuiState& state, bool this_folder_only);

void conversation_list_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                              uint64_t namespace_id);
void namespace_counts_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                             uint64_t namespace_id);
void folder_conversations_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                                 uint64_t namespace_id, std::optional<std::string> folder);

}  // namespace tui
