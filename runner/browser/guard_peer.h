// Who may use the browser's egress guard: only a browser this process
// started, and the processes that browser started (its network work runs in
// a helper process of its own).
//   from_browser(fd, browsers): the socket at the other end of the loopback
//     connection `fd` belongs to this process's user, as the kernel's socket
//     table tells, and one of `browsers`, or a process below one of them in
//     the parent tree, holds it open.
// A process of another user is told apart by the kernel's word alone. One
// of this user that no browser started is told apart by the parent tree,
// which it cannot join. Whoever makes the browser itself ask (as the same
// user with a debugger) is not told apart; its DevTools protocol is on pipes
// only the runner holds.
#pragma once

#include <vector>

#include "browser/launch/launched.h"

namespace browser {

bool from_browser(int fd, const std::vector<launch::Launched>& browsers);

}  // namespace browser
