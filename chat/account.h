// The account under which the chat keeps its memo: the user of the stored
// session, read once per process on first use and kept, even when a later
// login changes the session. Empty when there was no session.
#pragma once

#include <string>

#include "os/once.h"

namespace orvo::chat {

// The process's account name.
const std::string& init_account_name();

// The same rule on a value of the caller's (tests make a fresh one).
const std::string& account_name_once(os::OnceValue<std::string>& value);

}  // namespace orvo::chat
