/*
 * Reads the conversation lists and counts of the open namespace on workers and posts them as
 * events. The two entry functions read the screen state on the calling thread and give the workers
 * copies of the sender, client and namespace id, so a later switch of namespace does not affect a
 * request under way. The workers themselves see only those copies and answer through the channel.
 * A failed read still produces its event, with no rows or no counts.
 */
#include "tui/work/conversation_lists.h"

#include "chat/conversations.h"
#include "tui/loop/panic.h"
#include "tui/runner_facts.h"
#include "tui/view/fmt.h"
#include "tui/work/no_server.h"
#include "tui/work/project_workers.h"

namespace tui {

namespace {

// Every failure is folded into an empty list here, so callers cannot tell it from a namespace
// without conversations.
std::vector<remote::json::Value> conversations_of(const orvo::client::Client& c,
                                                  uint64_t namespace_id) {
  auto rows = orvo::chat::list_conversations(c, static_cast<int64_t>(namespace_id));
  return rows ? std::move(*rows) : std::vector<remote::json::Value>{};
}

}  // namespace

// Starts two independent workers, so the list and the counts can arrive in either order.
void refresh_conversation_lists(TuiState& state) {
  if (!state.namespace_id || !state.client) return;
  const EventSender& tx = state.events_tx;
  spawn_worker([tx, client = state.client,
                ns = *state.namespace_id] { conversation_list_worker(tx, client, ns); },
               notice_refusal(tx));
  // The counts stay as they were; a refusal of this one says no more than
  // that of the list.
  spawn_worker([tx, client = state.client,
                ns = *state.namespace_id] { namespace_counts_worker(tx, client, ns); },
               [](const Error&) {});
}

void open_conversation_picker(TuiState& state, bool this_folder_only) {
  if (!state.namespace_id) {
    open_project_picker(state);
    return;
  }
  Picker picker;
  picker.title = "대화 선택";
  picker.loading = true;
  picker.kind = PickerKind::Conversation;
  // The loading picker is in place before any list event is sent, so the answer finds it there.
  state.overlay = std::move(picker);
  if (!state.client) {
    // Without a client no worker starts; the empty list is posted at once so that the picker still
    // gets the event it is filled by.
    send_event(state.events_tx, ev::FolderConversations{});
    return;
  }
  // The folder is looked up here because it comes from the screen state, which the worker must not
  // read. Without a folder the list is not narrowed.
  std::optional<std::string> folder = this_folder_only ? runner_folder(state) : std::nullopt;
  const EventSender& tx = state.events_tx;
  spawn_worker(
      [tx, client = state.client, ns = *state.namespace_id, folder = std::move(folder)] {
        folder_conversations_worker(tx, client, ns, folder);
      },
      [tx](const Error& e) {
        // A refused worker would never post a list, so the refusal handler does both jobs: it
        // tells the user and sends the empty list.
        notice_refusal(tx)(e);
        send_event(tx, ev::FolderConversations{});
      });
}

void conversation_list_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                              uint64_t namespace_id) {
  send_event(tx, ev::ConversationList{conversations_of(*client, namespace_id)});
}

void namespace_counts_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                             uint64_t namespace_id) {
  std::optional<remote::json::Value> counts;
  if (auto reply = orvo::client::get(*client, view::fmt("/api/namespaces/{}/counts", namespace_id));
      reply) {
    if (auto body = orvo::client::check_status(std::move(*reply))) counts = std::move(*body);
  }
  // Sent on failure too, with counts unset. The namespace id goes along so the receiver can match
  // the counts to their namespace.
  send_event(tx, ev::NamespaceCounts{std::move(counts), namespace_id});
}

void folder_conversations_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                                 uint64_t namespace_id, std::optional<std::string> folder) {
  auto filtered =
      orvo::chat::filter_conversations_by_folder(conversations_of(*client, namespace_id), folder);
  send_event(tx, ev::FolderConversations{std::move(filtered.conversations)});
}

}  // namespace tui
