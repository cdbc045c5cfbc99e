/*
 * Neither entry point reads its arguments; each returns a not_in_build failure carrying its
 * command's name.
 */
#include "runner/chat.h"

namespace orvo::chat {

Result<uint32_t> run_chat(const ChatOptions&) {
  return fail(not_in_build("chat"));
}

Result<void> run_delete_command(int64_t, const std::optional<std::string>&, const std::string&,
                                bool) {
  return fail(not_in_build("delete"));
}

}  // namespace orvo::chat
