// The line-by-line chat from the login on: settles the project, namespace,
// model and conversation, starts the local runner with its watch thread, the
// Ctrl-C handler and the hang-up handler, then answers the -p question or
// runs the line loop; at its end the runner is detached.
//
//   uint32_t code = ORVO_TRY(chat::run_line_chat(options, login, {.send = ..., .ask_once = ...}));
//
// Exit codes: 0 normal end; what ask_once gives for -p; 130 comes from the
// Ctrl-C handler, which ends the process itself.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "chat/line_loop.h"
#include "chat/options.h"
#include "chat/state.h"
#include "client/client.h"

namespace orvo::chat {

struct LineChatParts {
  SendMessage send;
  // The -p question: the exit code of its run.
  std::function<Result<uint32_t>(ChatState&, const std::string&)> ask_once;
};

Result<uint32_t> run_line_chat(const ChatOptions& options, const client::Login& login,
                               const LineChatParts& parts);

// The word of a conversation's "last_state" in the -r list; none when missing.
std::string conversation_state_word(const remote::json::Value& conversation);

}  // namespace orvo::chat
