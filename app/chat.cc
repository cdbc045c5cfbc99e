#include "app/chat.h"

#include <memory>

#include "chat/line_start.h"
#include "chat/login_check.h"
#include "chat/one_question.h"
#include "chat/send.h"
#include "client/client.h"
#include "tui/run.h"

namespace orvo::chat {

namespace {

Result<void> send_line(ChatState& state, std::string_view text) {
  ORVO_TRY(send_message(state, text));
  return {};
}

}  // namespace

Result<uint32_t> run_chat(const ChatOptions& options) {
  const client::Login login = ORVO_TRY(ensure_login(!options.prompt));
  // --- full-screen dispatch (the line-by-line chat follows in its own block)
  if (!options.prompt && !options.plain && tui::is_interactive_terminal()) {
    return tui::run(options, std::make_shared<client::Client>(login.client), login.session);
  }
  // --- end of the full-screen dispatch
  return run_line_chat(options, login, {.send = send_line, .ask_once = answer_one_question});
}

}  // namespace orvo::chat
