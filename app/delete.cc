// `orvo delete`: deletes one conversation.
#include "app/chat.h"

namespace orvo::chat {

Result<void> run_delete_command(int64_t, const std::optional<std::string>&, const std::string&,
                                bool) {
  return fail(not_in_build("delete"));
}

}  // namespace orvo::chat
