// The fetch operation: one web page for the agent, fetched from this
// computer's network.
//   run_fetch(op): the format checked first (nothing is fetched for a wrong
//     one), the proxy variables of the address's scheme, the rules from the
//     operation's hosts and extra lists (extra trusted), the time-out held to
//     1..120 seconds, then the fetch. Everything of the answer that goes back
//     passes the masker: the page, its address, the redirect addresses (they
//     often carry tokens), the content type, and a failure's text.
//   result_value(fetched): the answer's JSON object.
#pragma once

#include <cstdint>

#include "base/json/json.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"

namespace orvo::fetchop {

inline constexpr unsigned kMaxTimeout = 120;

remote::wire::Reply run_fetch(const remote::wire::op::Fetch& op);
remote::json::Value result_value(const remote::wire::Fetched& fetched);
unsigned clamp_timeout(uint64_t timeout_s);

}  // namespace orvo::fetchop
