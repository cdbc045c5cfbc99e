#include "app/chat.h"

#include <memory>

#include "client/client.h"
#include "tui/run.h"

namespace orvo::chat {

namespace {

constexpr long kChatTimeoutSeconds = 60;

}  // namespace

Result<uint32_t> run_chat(const ChatOptions& options) {
  // --- full-screen dispatch (the line-by-line chat follows in its own block)
  if (!options.prompt && !options.plain && tui::is_interactive_terminal()) {
    client::Login login = ORVO_TRY(client::require_login(kChatTimeoutSeconds));
    return tui::run(options, std::make_shared<client::Client>(std::move(login.client)),
                    login.session);
  }
  // --- end of the full-screen dispatch
  return fail(not_in_build("chat"));
}

}  // namespace orvo::chat
