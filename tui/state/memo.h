// The chat's remembered choices for one server and account, as the screen
// keeps them: the chat session's memo record itself (the last project,
// namespace and model; the last conversation of each place; the project of
// each work folder and when it was chosen; the agreements to send to
// external models), so the screen saves it with chat::save_memo.
#pragma once

#include "chat/memo.h"

namespace tui {

using Memo = orvo::chat::Memo;

}  // namespace tui
