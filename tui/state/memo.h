// The chat's remembered choices for one server and account, as the screen
// keeps them: the chat's own memo record (chat/memo.h), so that a save from
// the screen merges with what other chats stored meanwhile. The last project,
// namespace and model; the last conversation of each place ("{namespace
// id}@{folder}", or the namespace id alone); the project chosen for each work
// folder and when (milliseconds since 1970); and the agreements to send to
// external models (seconds since 1970).
// orvo::chat::save_memo stores it; the screen never shows the outcome and
// goes on with its own copy.
#pragma once

#include "chat/memo.h"

namespace tui {

using Memo = orvo::chat::Memo;

}  // namespace tui
