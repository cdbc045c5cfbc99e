// The runner's side of its conversation with the server: registration of the
// work folder, the long-poll for jobs (carried out on the link's job pool:
// at most kJobWorkers at once, kJobsWaiting more queued; a job past that is
// answered with an err), result posts and the detach.
//
//   auto link = std::make_shared<RunnerLink>(RunnerLink{...});
//   ORVO_TRY(connect::register_runner(*link));
//   Result<void> end = connect::poll_jobs(link);   // until stopped or SessionGone
//   link->stopped->store(true);                   // whoever ends the runner ...
//   connect::detach(*link);                        // ... sets stopped first
//
// Server paths: POST /api/runners, GET /api/runners/{id}/jobs?wait=25,
// POST /api/runners/{id}/results, DELETE /api/runners/{id}; every request
// after the registration carries the runner key in X-Orvo-Runner-Key, taken
// fresh from the link, so a new registration applies at each thread's next
// request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/connect/job_pool.h"
#include "runner/exec/state.h"

namespace orvo::connect {

inline constexpr std::string_view kRunnerKeyHeader = "X-Orvo-Runner-Key";
inline constexpr int kPollWaitSeconds = 25;
inline constexpr size_t kJobWorkers = 16;
inline constexpr size_t kJobsWaiting = 1024;

struct RunnerLink {
  std::vector<std::string> allow;  // the allow-rule texts, sent as given
  std::shared_ptr<client::Client> client;
  std::shared_ptr<exec::RunnerState> state;
  // Set by whoever ends the runner; never cleared.
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
  // Called with the new runner id after a registration that followed a
  // 404 or 410 poll answer.
  std::function<void(const std::string&)> on_reconnect;
  // Every pause of the link goes through here (tests record them).
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };

  std::shared_ptr<JobPool> pool = std::make_shared<JobPool>(kJobWorkers, kJobsWaiting);
  // Secrets of this process besides the session cookie and the runner key
  // (the device key's spellings): no result carries them.
  std::vector<std::string> held;

  std::mutex id_mu;
  std::string id;
  std::mutex key_mu;
  std::string key;
  std::mutex detach_mu;
  bool detached = false;
};

// Registers the folder and keeps the runner id and key; gives the whole
// answer. A 401 is SessionGone.
Result<remote::json::Value> register_runner(RunnerLink& link);
// Returns when stopped (success) or when the login is gone (SessionGone);
// transport failures and odd statuses only make it wait and try again.
Result<void> poll_jobs(const std::shared_ptr<RunnerLink>& link);
// Up to three tries one second apart; an answer below 500 counts as
// delivered; after that the result is dropped. Every text in the result has
// the runner's own secrets masked first (held_secrets), whatever produced it.
void post_result(RunnerLink& link, uint64_t job_id, remote::wire::Reply reply);
// The session cookie (whole and its value), the runner key and link.held.
std::vector<std::string> held_secrets(RunnerLink& link);
// Closes what the runner opened, stops its commands, removes its export
// folders and tells the server; does its work once, whatever the callers.
void detach(RunnerLink& link);
// SessionGone for a refused answer, with the account message the body gives
// for a deleted, pending or disabled account.
Error error_from_reply(std::string_view server, const remote::json::Value& body);

std::string runner_id(RunnerLink& link);
std::string runner_key(RunnerLink& link);

// One element of a poll answer's "jobs" that could not be read: the reply
// it gets when its id is readable.
remote::wire::Reply unreadable_job_reply(std::string_view reading_error);

// What a poll answer holds: the jobs that read, in order; the replies of
// those that did not but have a readable id; the mode hint when it names a
// mode.
struct PollAnswer {
  std::vector<remote::wire::Job> jobs;
  std::vector<std::pair<uint64_t, remote::wire::Reply>> unreadable;
  std::optional<remote::Mode> mode;
};
PollAnswer read_poll_answer(const remote::json::Value& answer);

}  // namespace orvo::connect
