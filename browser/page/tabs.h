// The tabs of the agent's browser that are not the agent's. The agent drives
// one tab (cdp::CdpClient::tab); a page may open others (window.open, a link
// or a form with a target), and those are closed, not kept.
//
//   ORVO_TRY(close_other_tabs(client, 5s));
//
// close_other_tabs learns the browser's pages one message each (the events
// of turning target discovery on, for pages only, which goes off again at
// once), never from one reply that lists them all: a page can make such a
// reply too big to take. Every page but the agent's tab is closed, the
// requests sent together and the last call waiting until the browser has
// taken them all. Frames, workers and a page's own speculative pages (a
// target with a subtype) are left alone. Each call may take `wait`. Fails
// when a call goes unanswered (client.late), when a message cannot be read,
// or when more than kMaxOtherTabs pages are open: a browser that cannot be
// kept to one tab is given up by its owner, as one gone is.
#pragma once

#include <chrono>
#include <cstddef>

#include "base/error.h"
#include "browser/cdp/call.h"

namespace browser::page {

inline constexpr size_t kMaxOtherTabs = 1000;

Result<void> close_other_tabs(cdp::CdpClient& client, std::chrono::milliseconds wait);

}  // namespace browser::page
