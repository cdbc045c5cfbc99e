// The chat session's requests behind the screen's command workers, in the
// form the workers use: the execution-mode switch of the local runner, undo
// and redo of the last request, the changes list and diff, a download of a
// generated file, and the schedule and artifact commands. Each is the chat
// session's own operation; while that is not in this build, the call gives
// an error that says so and nothing is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "remote/wire/mode.h"

namespace orvo::client {
struct Client;
}
namespace orvo::connect {
struct RunnerLink;
}

namespace tui::calls {

using Runner = std::shared_ptr<orvo::connect::RunnerLink>;

// The mode in effect once the runner took it (may differ from the request).
Result<remote::Mode> put_runner_mode(const orvo::client::Client& c, const Runner& runner,
                                     remote::Mode mode);

struct Undone {
  std::string report;
  std::string request_text;  // the request taken back; empty when unknown
};
// choice: "keep", "overwrite", or none.
Result<Undone> undo_last_turn(const orvo::client::Client& c, uint64_t namespace_id,
                              uint64_t conversation_id, const Runner& runner,
                              const std::optional<std::string>& choice);
Result<std::string> redo_revert(const orvo::client::Client& c, uint64_t namespace_id,
                                uint64_t conversation_id, const Runner& runner,
                                const std::optional<std::string>& choice);

// file: empty for the list of changed files.
Result<std::vector<std::string>> show_changes(const orvo::client::Client& c, uint64_t namespace_id,
                                              uint64_t conversation_id, const Runner& runner,
                                              const std::string& file);

struct NameRefused {
  bool operator==(const NameRefused&) const = default;
};
// The saved path in the work folder, or the refusal of the file's name.
using Downloaded = std::variant<std::string, NameRefused>;
Result<Downloaded> download_answer_file(const orvo::client::Client& c, uint64_t namespace_id,
                                        int64_t file_id, const std::string& name);

Result<std::vector<std::string>> run_schedule_command(const orvo::client::Client& c,
                                                      uint64_t namespace_id,
                                                      const std::vector<std::string>& words);
Result<std::vector<std::string>> run_artifacts_command(const orvo::client::Client& c,
                                                       uint64_t namespace_id,
                                                       const std::vector<std::string>& words);

}  // namespace tui::calls
