/*
 * Serves the work folder from inside the chat's process: the chat options become connect settings,
 * and connect::attach receives them with a client made for the runner alone.
 */
#include "chat/local_runner.h"

#include "runner/connect/attach.h"

namespace orvo::chat {

Result<std::shared_ptr<connect::RunnerLink>> start_local_runner(
    const client::Client& client, const std::string& cookie, const ChatOptions& flags,
    std::function<void(std::string_view)> log, std::optional<remote::Mode> mode_override) {
  // A null link here is a success, so callers test the pointer as well as the result.
  if (flags.vm) return nullptr;
  ConnectOptions settings;
  settings.folder = flags.folder.value_or(".");
  settings.allow = flags.allow;
  settings.name = flags.name;
  settings.mode = mode_override.value_or(flags.mode.value_or(remote::Mode::Auto));
  auto runner_client = std::make_shared<client::Client>(
      ORVO_TRY(client::new_client(client.server, cookie, kLocalRunnerTimeoutSeconds)));
  connect::AttachExtras extras;
  extras.say = std::move(log);
  return connect::attach(std::move(runner_client), settings, std::move(extras));
}

}  // namespace orvo::chat
