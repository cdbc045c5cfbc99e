#include "app/chat.h"

namespace orvo::chat {

Result<uint32_t> run_chat(const ChatOptions&) {
  return fail(not_in_build("chat"));
}

}  // namespace orvo::chat
