// Opening a runner link for a folder: the folder check, the runner's
// description, the allow rules, the executor state, and the registration.
//
//   auto link = ORVO_TRY(connect::attach(client, options, {}));      // registered
//   connect::LinkSlot slot;  slot.fill(link);                    // for handlers
//   connect::stop_and_detach(*slot.get());                       // the end
//
//   check_work_folder(text)  the canonical folder; refuses what cannot be
//       found, a file, a file-system root and the home folder itself
//   prepare_state(options, extras)  the steps before a link exists: folder,
//       description (client label in place of "terminal"), allow rules, state
//       (message sink in place of the printing one)
//   new_link(client, state, allow, on_reconnect)  an unregistered link
//   LinkSlot  filled once with the registered link; read by the threads that
//       may end the runner (Ctrl-C, the IDE's input) to learn whether there is
//       one to detach
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"
#include "runner/connect/link.h"
#include "runner/connect/options.h"
#include "runner/exec/state.h"

namespace orvo::connect {

struct AttachExtras {
  std::optional<std::string> client_label;
  std::function<void(std::string_view)> say;
  std::function<void(const std::string&)> on_reconnect;
};

class LinkSlot {
 public:
  void fill(std::shared_ptr<RunnerLink> link);
  // Empty until filled.
  std::shared_ptr<RunnerLink> get() const;

 private:
  mutable std::mutex mu_;
  std::shared_ptr<RunnerLink> link_;
};

Result<std::string> check_work_folder(const std::string& folder);
Result<std::shared_ptr<exec::RunnerState>> prepare_state(const ConnectOptions& options,
                                                         const AttachExtras& extras);
std::shared_ptr<RunnerLink> new_link(std::shared_ptr<client::Client> client,
                                     std::shared_ptr<exec::RunnerState> state,
                                     std::vector<std::string> allow,
                                     std::function<void(const std::string&)> on_reconnect);
Result<std::shared_ptr<RunnerLink>> attach(std::shared_ptr<client::Client> client,
                                           const ConnectOptions& options, AttachExtras extras);

// A link whose registration failed: the export folder made for its state
// goes; there is nothing to tell the server.
void discard_unregistered(RunnerLink& link);
// Ends the runner: no job starts and the poll loop returns at its next
// check, then the link detaches.
void stop_and_detach(RunnerLink& link);

}  // namespace orvo::connect
