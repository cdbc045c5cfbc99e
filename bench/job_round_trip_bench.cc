// A runner's whole job round trip through the code `orvo connect` runs: the
// runner attaches to a folder (registration), polls on its own thread, hands
// each job to its pool, carries it out and posts the result; the scripted
// agent of the in-process server hands the jobs out. One job is timed from
// its being queued at the server (the runner waits in a held poll) to the
// server's results route receiving it.
//
// BM_RunnerJob/<kind> keeps one runner over plain HTTP and one over HTTPS,
// each on its kept connections, and in each iteration times one job on both,
// the one going first taking turns; it reports the medians and their ratio,
// so a job slowed by another process on the machine moves no figure. The
// kinds: a `read` of a small file of the folder, and an `exec` of `true`.
// The process is a runner process as `orvo connect` makes it, so each poll
// answer is followed by the look for orphaned children to reap, as there.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json/json.h"
#include "bench/median.h"
#include "client/client.h"
#include "os/jobs.h"
#include "runner/connect/attach.h"
#include "runner/connect/link.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace {

namespace json = remote::json;
using namespace std::chrono_literals;
using bench::median;
using orvo::connect::RunnerLink;
using testing_support::ScriptedAgent;
using testing_support::TempDir;
using testing_support::TestServer;

// The client's time limit of `orvo connect`.
constexpr long kRunnerTimeoutSeconds = 60;
// Long enough that a poll never ends empty while the bench runs; the end of
// the bench releases the held poll.
constexpr auto kPollHold = 60s;

[[noreturn]] void give_up(std::string_view why) {
  std::fprintf(stderr, "job_round_trip_bench: %.*s\n", static_cast<int>(why.size()), why.data());
  std::abort();
}

// The folder the runners serve and the settings and data folders they use,
// apart from the user's own; set before any runner thread starts.
struct Home {
  TempDir home, work;
  testing_support::ScopedEnv env{{{"ORVO_DATA_DIR", home.file("data")},
                                  {"ORVO_CONFIG_DIR", home.file("config")},
                                  {"LOCALAPPDATA", std::nullopt},
                                  {"APPDATA", std::nullopt}}};

  std::string notes;

  Home() {
    for (int i = 0; i < 40; ++i) notes += "line " + std::to_string(i) + " of the notes\n";
    work.write("notes.txt", notes);
  }
};

Home& home() {
  static Home h;
  return h;
}

// One attached runner polling against its own server.
class Site {
 public:
  explicit Site(bool tls) : server_({.tls = tls}), agent_(server_, kPollHold) {
    // Results are taken here, with the time they arrive, in place of the
    // agent's collection (whose look-up grows with every result kept).
    server_.on("POST", "/api/runners/([^/]+)/results",
               [this](const testing_support::SeenRequest& r) {
                 const auto now = std::chrono::steady_clock::now();
                 json::Value body = r.json();
                 const json::Value* list = body.find("results");
                 std::lock_guard lock(mu_);
                 if (list && list->is_array() && list->as_array().size() == 1) {
                   result_ = list->as_array()[0];
                   arrived_ = now;
                 }
                 arrival_.notify_all();
                 return testing_support::json_answer("{}");
               });
    auto c = orvo::client::new_client(server_.url(), std::string("session=bench"),
                                      kRunnerTimeoutSeconds);
    if (!c) give_up(c.error().render());
    c->agent.ca_file = server_.ca_file();
    orvo::ConnectOptions options;
    options.folder = home().work.path();
    auto link = orvo::connect::attach(std::make_shared<orvo::client::Client>(*c), options, {});
    if (!link) give_up(link.error().render());
    link_ = *link;
    link_->state->say = [](std::string_view) {};
    poller_ = std::thread([link = link_] { (void)orvo::connect::poll_jobs(link); });
    wait_for_poll(0);
  }

  ~Site() {
    link_->stopped->store(true);
    agent_.forget_runner();  // the held poll answers at once
    poller_.join();
    orvo::connect::detach(*link_);
  }

  // One job given while the runner waits in a held poll; the time until its
  // result reached the server, in microseconds. The runner is back in a held
  // poll when this returns.
  double round_trip(const std::string& job, std::string_view kind) {
    const size_t polls = agent_.polls();
    const auto start = std::chrono::steady_clock::now();
    agent_.queue_job(job);
    json::Value result;
    std::chrono::steady_clock::time_point arrived;
    {
      std::unique_lock lock(mu_);
      if (!arrival_.wait_for(lock, 10s, [&] { return result_.has_value(); }))
        give_up("no result for " + job);
      result = *std::move(result_);
      result_.reset();
      arrived = arrived_;
    }
    const std::chrono::duration<double, std::micro> took = arrived - start;
    const json::Value* id = result.find("id");
    const json::Value* reply = result.find("reply");
    if (id == nullptr || *id != json::Value(next_id_) || reply == nullptr)
      give_up("unexpected result " + json::to_compact_text(result));
    check(*reply, kind);
    ++next_id_;
    wait_for_poll(polls);
    server_.clear_log();
    // The worker that posted the result reads the server's answer to it; that
    // is not part of the next job.
    std::this_thread::sleep_for(200us);
    return took.count();
  }

  uint64_t next_id() const { return next_id_; }

 private:
  // A reply of the kind asked for that shows the job done: the file's text,
  // or the command's exit 0.
  static void check(const json::Value& reply, std::string_view kind) {
    const json::Value* k = reply.find("kind");
    const json::Value* exit = reply.find("exit");
    const json::Value* text = reply.find("text");
    if (k == nullptr || !k->is_string() || k->as_string() != kind ||
        (kind == "exec" && (exit == nullptr || *exit != json::Value(uint64_t{0}))) ||
        (kind == "text" && (text == nullptr || *text != json::Value(home().notes)))) {
      give_up("unexpected reply " + json::to_compact_text(reply));
    }
  }

  // Until the server holds a poll that came after the first `seen` ones.
  void wait_for_poll(size_t seen) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (agent_.polls() <= seen) {
      if (std::chrono::steady_clock::now() > until) give_up("the runner did not poll again");
      std::this_thread::sleep_for(20us);
    }
  }

  // The last result received and when; before the server, whose handler
  // fills them.
  std::mutex mu_;
  std::condition_variable arrival_;
  std::optional<json::Value> result_;
  std::chrono::steady_clock::time_point arrived_;
  TestServer server_;
  ScriptedAgent agent_;
  std::shared_ptr<RunnerLink> link_;
  std::thread poller_;
  uint64_t next_id_ = 1;
};

std::string job_text(std::string_view kind, uint64_t id) {
  const std::string head = R"({"id":)" + std::to_string(id);
  if (kind == "read") return head + R"(,"op":"read","path":"notes.txt","max_bytes":65536})";
  return head + R"(,"op":"exec","cmd":"true","timeout_s":10,"approved":false,"run_id":1})";
}

void BM_RunnerJob(benchmark::State& state, std::string_view kind, std::string_view reply_kind) {
  orvo::os::become_runner_process();
  home();
  Site plain(false), secure(true);
  const auto one = [&](Site& s) { return s.round_trip(job_text(kind, s.next_id()), reply_kind); };
  // The connections and the pool's worker are open before timing.
  for (int i = 0; i < 3; ++i) {
    one(plain);
    one(secure);
  }
  std::vector<double> http, https;
  bool tls_first = false;
  for (auto _ : state) {
    if (tls_first) https.push_back(one(secure));
    http.push_back(one(plain));
    if (!tls_first) https.push_back(one(secure));
    tls_first = !tls_first;
  }
  const double http_us = median(http), https_us = median(https);
  state.counters["http_us"] = http_us;
  state.counters["https_us"] = https_us;
  state.counters["ratio"] = http_us > 0 ? https_us / http_us : 0;
}

BENCHMARK_CAPTURE(BM_RunnerJob, read, "read", "text")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_RunnerJob, exec, "exec", "exec")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
