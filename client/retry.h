// Requests that wait and try again while the server cannot be reached or is
// restarting, and the best-effort logout.
//
// Both retrying requests make at most eight attempts, waiting 2, 4, 8, 15,
// 30, 60 and 60 seconds between them, and call the notice once, just before
// the first wait. A POST is tried again only when nothing was sent (the host
// was not found, the connection failed or timed out while connecting) or the
// server answered 503 with "/detail/draining" true; a GET also after any other
// transport failure and after 502, 503 and 504. A body over the size limit is
// never tried again. The caller passes the final reply to check_status.
//
// The waits go through a Sleeper, so tests can record them instead of sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "client/session.h"

namespace orvo::client {

using Notice = std::function<void()>;
using Sleeper = std::function<void(std::chrono::seconds)>;

inline constexpr int kRetryWaits[] = {2, 4, 8, 15, 30, 60, 60};

// Sleeps on the calling thread.
void sleep_for(std::chrono::seconds s);

struct Attempt {
  Result<ServerReply> reply;
  bool transient = false;
};
Attempt try_post(const Client& c, std::string_view path, const remote::json::Value& body,
                 const Headers& extra = {});

Result<ServerReply> post_with_retry(const Client& c, std::string_view path,
                                    const remote::json::Value& body, const Headers& extra,
                                    const Notice& notice, const Sleeper& sleep = sleep_for);
Result<ServerReply> get_with_retry(const Client& c, std::string_view path, const Headers& extra,
                                   const Notice& notice, const Sleeper& sleep = sleep_for);

// POST "/api/logout" with {} and a 2-second client; every outcome is dropped.
void logout(const Session& session);
void logout(const Client& c);

}  // namespace orvo::client
