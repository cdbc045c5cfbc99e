#include "app/chat.h"

#include <memory>

#include "chat/line_start.h"
#include "chat/login_check.h"
#include "client/client.h"
#include "tui/run.h"

namespace orvo::chat {

namespace {

// Sending a message and the -p question are built in their own files; until
// they are in this build the line chat says so instead of sending.
Result<void> send_not_built(ChatState&, std::string_view) {
  return fail(not_in_build("chat"));
}

Result<uint32_t> ask_not_built(ChatState&, const std::string&) {
  return fail(not_in_build("-p"));
}

}  // namespace

Result<uint32_t> run_chat(const ChatOptions& options) {
  const client::Login login = ORVO_TRY(ensure_login(!options.prompt));
  // --- full-screen dispatch (the line-by-line chat follows in its own block)
  if (!options.prompt && !options.plain && tui::is_interactive_terminal()) {
    return tui::run(options, std::make_shared<client::Client>(login.client), login.session);
  }
  // --- end of the full-screen dispatch
  return run_line_chat(options, login, {.send = send_not_built, .ask_once = ask_not_built});
}

}  // namespace orvo::chat
