// The login check at the start of a chat (and of `orvo delete`): with prompts
// allowed on a terminal, logs in when there is no session or the server
// refuses it, and logs in again when the session's computer is not yet a
// registered device (the old session is logged out afterwards). Without
// prompts a device-less session only earns a note on standard error.
//
//   client::Login login = ORVO_TRY(chat::ensure_login(!options.prompt));
//
// The login's client has a 60-second limit; the process's account (the memo's
// file name) is read from the session it ends with.
#pragma once

#include "base/error.h"
#include "client/client.h"

namespace orvo::chat {

inline constexpr long kChatClientSeconds = 60;

Result<client::Login> ensure_login(bool allow_prompts);

}  // namespace orvo::chat
