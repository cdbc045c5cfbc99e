// Reading a conversation of the open namespace on a worker.
//   collect_unreverted_turns: copies of the turns below the revert point
//     (a "seq" missing or out of range counts as 0), all of them without
//     one; no array gives none.
//   read_conversation: GET "/api/namespaces/{ns}/conversations/{id}" once:
//     the title, the turns not undone and the goal.
//   open_conversation_worker: ConversationOpened, or the notice
//     "대화를 열지 못했습니다: {}".
//   spawn_open_conversation: starts that worker for the open namespace;
//     without one nothing happens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "tui/message/channel.h"
#include "tui/message/ui_event.h"
#include "tui/state/tui_state.h"

namespace tui {

std::vector<remote::json::Value> collect_unreverted_turns(const remote::json::Value* turns,
                                                          std::optional<int64_t> revert_seq);
Result<ev::ConversationOpened> read_conversation(const orvo::client::Client& c,
                                                 uint64_t namespace_id, uint64_t conversation_id);
void open_conversation_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                              uint64_t namespace_id, uint64_t conversation_id);
void spawn_open_conversation(TuiState& state, uint64_t conversation_id);

}  // namespace tui
