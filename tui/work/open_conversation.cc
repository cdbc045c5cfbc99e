/*
 * Loads one conversation of the open namespace and posts it for the screen to show.
 * spawn_open_conversation copies what the worker needs out of the state, the worker calls
 * read_conversation, and the result becomes either the opened conversation or an error notice. A
 * missing client, a refused worker and a failed read all give a notice with the same opening
 * words.
 */
#include "tui/work/open_conversation.h"

#include "chat/conversations.h"
#include "chat/json_read.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "tui/state/turn.h"
#include "tui/view/fmt.h"
#include "tui/work/no_server.h"

namespace tui {

using remote::json::Value;

// The turns are copied because the caller's array belongs to a reply body that is gone once
// read_conversation returns.
std::vector<Value> collect_unreverted_turns(const Value* turns, std::optional<int64_t> revert_seq) {
  std::vector<Value> out;
  if (!turns || !turns->is_array()) return out;
  for (const Value& turn : turns->as_array()) {
    if (orvo::chat::turn_is_shown(turn, revert_seq)) out.push_back(turn);
  }
  return out;
}

// A failed request and a bad status are both returned as errors. Missing title, turns or goal are
// not: those fields just keep their defaults.
Result<ev::ConversationOpened> read_conversation(const orvo::client::Client& c,
                                                 uint64_t namespace_id, uint64_t conversation_id) {
  auto reply = orvo::client::get_json(
      c, view::fmt("/api/namespaces/{}/conversations/{}", namespace_id, conversation_id));
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto body = orvo::client::check_status(std::move(*reply));
  if (!body) return std::unexpected(std::move(body.error()));
  ev::ConversationOpened opened;
  if (const Value* conversation = body->find("conversation"))
    opened.title = orvo::chat::json_str_field(*conversation, "title");
  // A revert point that is absent or not an integer gives nullopt, and then no turn is dropped.
  // With {"seq":2}, turns with seq 0 and 1 stay and seq 2 goes.
  const std::optional<int64_t> revert =
      orvo::chat::json_i64(orvo::chat::json_at(*body, "/revert/seq"));
  opened.turns = collect_unreverted_turns(body->find("turns"), revert);
  if (const Value* goal = body->find("goal")) opened.goal = *goal;
  opened.conversation_id = conversation_id;
  return opened;
}

void open_conversation_worker(EventSender tx, std::shared_ptr<orvo::client::Client> client,
                              uint64_t namespace_id, uint64_t conversation_id) {
  auto opened = read_conversation(*client, namespace_id, conversation_id);
  if (opened) {
    send_event(tx, std::move(*opened));
  } else {
    send_event(tx,
               ev::Notice{"대화를 열지 못했습니다: " + error_text(opened.error()), kNoticeError});
  }
}

void spawn_open_conversation(TuiState& state, uint64_t conversation_id) {
  if (!state.namespace_id) return;
  if (!state.client) {
    send_event(state.events_tx,
               ev::Notice{std::string("대화를 열지 못했습니다: ") + kNoServerText, kNoticeError});
    return;
  }
  const EventSender& tx = state.events_tx;
  spawn_worker(
      [tx, client = state.client, ns = *state.namespace_id, conversation_id] {
        open_conversation_worker(tx, client, ns, conversation_id);
      },
      [tx](const Error& e) {
        // Does not use notice_refusal, so that a refused worker reads like the other failures to
        // open.
        send_event(tx, ev::Notice{"대화를 열지 못했습니다: " + error_text(e), kNoticeError});
      });
}

}  // namespace tui
