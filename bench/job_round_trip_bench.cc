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
//
// BM_RunnerReadAtTheCap/<http|https> times a `read` of a 12 MiB text file cut
// at 8 MiB through the runner beside its anchor: the same read carried out
// in this process (as bench/read_bench does) and its reply posted as a job
// result by a client of the same kind, to the same route, until the server
// receives it. The two take turns in each iteration; the counters are their
// medians and the ratio (goal: at most 1.3), and "pair_ratio" the median of
// the ratios of the two taken in one iteration, which moves least when the
// machine's load changes during a run. The runner's text must equal the
// in-process one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "remote/wire/reply.h"
#include "runner/connect/attach.h"
#include "runner/connect/link.h"
#include "runner/files/paths.h"
#include "runner/files/read.h"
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

// The read cap of the agent's reads, and the file cut there: the headers of
// the system one after another until 12 MiB.
constexpr uint64_t kCap = 0x800000;
constexpr size_t kBigSize = size_t{12} << 20;

const std::string& big_file() {
  static const std::string name = [] {
    namespace fs = std::filesystem;
    std::string text;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/include", ec);
         it != fs::recursive_directory_iterator() && text.size() < kBigSize; it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->path().extension() != ".h")
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(in), {});
    }
    if (text.size() < kBigSize) give_up("too few headers under /usr/include");
    text.resize(kBigSize);
    home().work.write("big.txt", text);
    return std::string("big.txt");
  }();
  return name;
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
    auto a = orvo::client::new_client(server_.url(), std::string("session=bench"),
                                      kRunnerTimeoutSeconds);
    if (!a) give_up(a.error().render());
    a->agent.ca_file = server_.ca_file();
    anchor_client_ = std::make_unique<orvo::client::Client>(*std::move(a));
    poller_ = std::thread([link = link_] { (void)orvo::connect::poll_jobs(link); });
    wait_for_poll(0);
  }

  ~Site() {
    link_->stopped->store(true);
    agent_.forget_runner();  // the held poll answers at once
    poller_.join();
    orvo::connect::detach(*link_);
  }

  // The anchor of a read: `op` carried out here and its reply posted as a job
  // result; the time until the server received it, in microseconds, and the
  // reply's text in `text`.
  double read_here(const remote::wire::op::Read& op, std::string& text) {
    static const auto paths =
        orvo::files::workspace_paths(home().work.path(), home().home.file("store"));
    if (!paths) give_up(paths.error().render());
    const auto start = std::chrono::steady_clock::now();
    remote::wire::Reply reply = orvo::files::read_text(*paths, op);
    json::Object body;
    body.put("results", json::Array{remote::wire::job_result_to_value({0, std::move(reply)})});
    const orvo::client::Sent sent = orvo::client::post(
        *anchor_client_, "/api/runners/anchor/results", json::Value(std::move(body)));
    if (!sent || sent->status != 200) give_up("the anchor's post failed");
    const json::Value result = take_result();
    const std::chrono::duration<double, std::micro> took = arrived_at_ - start;
    const json::Value* reply_value = result.find("reply");
    const json::Value* t = reply_value ? reply_value->find("text") : nullptr;
    if (t == nullptr || !t->is_string()) give_up("the anchor's reply has no text");
    text = t->as_string();
    server_.clear_log();
    return took.count();
  }

  // One job given while the runner waits in a held poll; the time until its
  // result reached the server, in microseconds. The runner is back in a held
  // poll when this returns. With `text`, the reply's text must equal it.
  double round_trip(const std::string& job, std::string_view kind,
                    const std::string* text = nullptr) {
    const size_t polls = agent_.polls();
    const auto start = std::chrono::steady_clock::now();
    agent_.queue_job(job);
    const json::Value result = take_result();
    const std::chrono::duration<double, std::micro> took = arrived_at_ - start;
    const json::Value* id = result.find("id");
    const json::Value* reply = result.find("reply");
    if (id == nullptr || *id != json::Value(next_id_) || reply == nullptr)
      give_up("unexpected result " + json::to_compact_text(result).substr(0, 200));
    check(*reply, kind, text ? *text : home().notes);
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
  // The result the server received next, with the time it arrived in
  // arrived_at_.
  json::Value take_result() {
    std::unique_lock lock(mu_);
    if (!arrival_.wait_for(lock, 10s, [&] { return result_.has_value(); }))
      give_up("no result arrived");
    json::Value result = *std::move(result_);
    result_.reset();
    arrived_at_ = arrived_;
    return result;
  }

  // A reply of the kind asked for that shows the job done: the file's text
  // (`want`), or the command's exit 0.
  static void check(const json::Value& reply, std::string_view kind, const std::string& want) {
    const json::Value* k = reply.find("kind");
    const json::Value* exit = reply.find("exit");
    const json::Value* text = reply.find("text");
    if (k == nullptr || !k->is_string() || k->as_string() != kind ||
        (kind == "exec" && (exit == nullptr || *exit != json::Value(uint64_t{0}))) ||
        (kind == "text" && (text == nullptr || !text->is_string() || text->as_string() != want))) {
      give_up("unexpected reply " + json::to_compact_text(reply).substr(0, 200));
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
  std::chrono::steady_clock::time_point arrived_at_;  // of the result last taken
  TestServer server_;
  ScriptedAgent agent_;
  std::shared_ptr<RunnerLink> link_;
  std::unique_ptr<orvo::client::Client> anchor_client_;  // the anchor's posts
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

void BM_RunnerReadAtTheCap(benchmark::State& state, bool tls) {
  orvo::os::become_runner_process();
  const std::string& name = big_file();
  Site site(tls);
  const remote::wire::op::Read op{name, kCap};
  const auto job = [&] {
    return R"({"id":)" + std::to_string(site.next_id()) + R"(,"op":"read","path":")" + name +
           R"(","max_bytes":)" + std::to_string(kCap) + "}";
  };
  // The connections are open and the text known before timing.
  std::string text;
  site.read_here(op, text);
  if (text.size() + 4096 < kCap) give_up("the read was not cut at the cap");
  site.round_trip(job(), "text", &text);
  std::vector<double> ours, anchor;
  bool anchor_first = false;
  for (auto _ : state) {
    std::string here;
    if (anchor_first) anchor.push_back(site.read_here(op, here));
    ours.push_back(site.round_trip(job(), "text", &text));
    if (!anchor_first) anchor.push_back(site.read_here(op, here));
    if (here != text) give_up("the read gave another text");
    anchor_first = !anchor_first;
  }
  const double ours_ms = median(ours) / 1e3, anchor_ms = median(anchor) / 1e3;
  state.counters["runner_ms"] = ours_ms;
  state.counters["anchor_ms"] = anchor_ms;
  state.counters["ratio"] = anchor_ms > 0 ? ours_ms / anchor_ms : 0;
  state.counters["pair_ratio"] = bench::median_ratio(ours, anchor);
}

BENCHMARK_CAPTURE(BM_RunnerReadAtTheCap, http, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(31)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_RunnerReadAtTheCap, https, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(31)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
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
