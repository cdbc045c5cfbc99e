// The conversation: `orvo`, `orvo chat` and `orvo delete`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/options.h"
#include "base/error.h"

namespace orvo::chat {

// Runs the conversation; on success the process's exit code (0 normal end).
Result<uint32_t> run_chat(const ChatOptions& options);
// Deletes one conversation after its own confirmation.
Result<void> run_delete_command(int64_t conversation, const std::optional<std::string>& project,
                                const std::string& namespace_name, bool yes);

}  // namespace orvo::chat
