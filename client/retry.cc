/*
 * Runs a request as an attempt that yields a reply and a flag saying whether another try could
 * help, and loops on that flag. A POST may change something on the server, so its flag is set far
 * more sparingly than a GET's. Logging out stays outside the loop: it posts at most once and
 * ignores the result.
 */
#include "client/retry.h"

#include <thread>

namespace orvo::client {
namespace {

// Failures in which the request never reached the server.
bool nothing_sent(const TransportFailure& f) {
  // Any other failure may come after the server has acted on the request, so repeating a POST then
  // could make it take effect twice.
  return f.kind == FailureKind::HostNotFound || f.kind == FailureKind::ConnectFailed ||
         f.kind == FailureKind::ConnectTimeout;
}

// Failures that the same request meets again every time.
bool may_change(const TransportFailure& f) {
  return f.kind != FailureKind::TooLarge && f.kind != FailureKind::BadHeader;
}

bool draining(const ServerReply& r) {
  if (r.status != 503) return false;
  const remote::json::Value* detail = r.json.find("detail");
  // Only a JSON true counts; a missing member, null or the string "true" makes the 503 final.
  const remote::json::Value* flag = detail ? detail->find("draining") : nullptr;
  return flag && flag->is_bool() && flag->as_bool();
}

// Tries `attempt` until it reports a final outcome or eight attempts are made.
template <class F>
Result<ServerReply> with_retry(F attempt, const Notice& notice, const Sleeper& sleep) {
  for (size_t i = 0;; ++i) {
    Attempt outcome = attempt();
    // i is the number of waits already made. At 7, the size of kRetryWaits, the eighth attempt has
    // just ended, and its outcome is returned even if it is transient.
    if (!outcome.transient || i == std::size(kRetryWaits)) return std::move(outcome.reply);
    if (i == 0 && notice) notice();
    sleep(std::chrono::seconds(kRetryWaits[i]));
  }
}

}  // namespace

void sleep_for(std::chrono::seconds s) {
  std::this_thread::sleep_for(s);
}

Attempt try_post(const Client& c, std::string_view path, const remote::json::Value& body,
                 const Headers& extra) {
  Sent sent = post(c, path, body, extra);
  if (!sent) return {fail(connect_error(c, sent.error())), nothing_sent(sent.error())};
  // Read before the reply is moved out on the next line.
  const bool transient = draining(*sent);
  return {std::move(*sent), transient};
}

Result<ServerReply> post_with_retry(const Client& c, std::string_view path,
                                    const remote::json::Value& body, const Headers& extra,
                                    const Notice& notice, const Sleeper& sleep) {
  return with_retry([&] { return try_post(c, path, body, extra); }, notice, sleep);
}

Result<ServerReply> get_with_retry(const Client& c, std::string_view path, const Headers& extra,
                                   const Notice& notice, const Sleeper& sleep) {
  const auto attempt = [&]() -> Attempt {
    Sent sent = get(c, path, extra);
    if (!sent) return {fail(connect_error(c, sent.error())), may_change(sent.error())};
    const bool transient = sent->status >= 502 && sent->status <= 504;
    return {std::move(*sent), transient};
  };
  return with_retry(attempt, notice, sleep);
}

void logout(const Session& session) {
  auto c = client_for_session(session, 2);
  if (c) logout(*c);
}

void logout(const Client& c) {
  auto quick = quick_client(c);
  if (!quick) return;
  (void)post(*quick, "/api/logout", remote::json::Object());
}

}  // namespace orvo::client
