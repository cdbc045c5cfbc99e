// A runner's job round trip through the server client (the poll that hands
// out a job, then the post of its result) against an in-process server,
// over plain HTTP and over HTTPS, both served by the same server code.
// BM_TlsVsPlain runs both in turn in each iteration on kept connections and
// reports their median round trips and the ratio, with the CPU time of the
// client's thread and of the server's threads apart (the round trip is about
// their sum: each side waits on the other), so that what TLS adds on our side
// shows apart from what it adds on the server's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "bench/median.h"
#include "client/client.h"
#include "testing/server.h"

namespace {

namespace json = remote::json;
using bench::median;
using orvo::client::Client;
using testing_support::TestServer;

constexpr std::string_view kJob =
    R"({"jobs":[{"id":7,"op":{"kind":"read","path":"src/main.cc"}}],"mode":"ask"})";

struct Site {
  TestServer server;
  Client client;

  explicit Site(bool tls) : server({.tls = tls}) {
    server.on("GET", "/api/runners/1/jobs", testing_support::json_answer(kJob));
    server.on("POST", "/api/runners/1/results", testing_support::json_answer(R"({"ok":true})"));
    auto c = orvo::client::new_client(server.url(), std::string("session=bench"), 30);
    if (!c) std::abort();
    client = *c;
    client.agent.ca_file = server.ca_file();
  }
};

Site& site(bool tls) {
  static Site plain(false);
  static Site secure(true);
  return tls ? secure : plain;
}

// One poll and one result post; aborts on a failure, which would make the
// figures meaningless.
void round_trip(Site& s, const json::Value& result) {
  auto polled = orvo::client::get(s.client, "/api/runners/1/jobs?wait=25");
  auto posted = orvo::client::post(s.client, "/api/runners/1/results", result);
  if (!polled || !posted || polled->status != 200 || posted->status != 200) std::abort();
  s.server.clear_log();
}

json::Value result_value() {
  json::Object o;
  o.put("job_id", json::Value(int64_t{7}));
  o.put("ok", json::Value(true));
  o.put("output", json::Value(std::string(2000, 'x')));
  return json::Value(std::move(o));
}

void BM_JobRoundTrip(benchmark::State& state, bool tls) {
  Site& s = site(tls);
  const json::Value result = result_value();
  round_trip(s, result);  // the connection is opened before timing
  for (auto _ : state) round_trip(s, result);
}

double cpu_us(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Where one kind of round trip spends its time: in all, on the client's
// thread, and on the server's threads (the rest of the process).
struct Spent {
  std::vector<double> wall, client, server;
};

// Both sites in each iteration, the one going first taking turns, each round
// trip timed on its own; the medians are reported, so a round trip slowed by
// another process on the machine moves no figure.
void BM_TlsVsPlain(benchmark::State& state) {
  const json::Value result = result_value();
  round_trip(site(false), result);
  round_trip(site(true), result);
  Spent plain, tls;
  bool tls_first = false;
  const auto timed = [&](bool secure) {
    const double thread0 = cpu_us(CLOCK_THREAD_CPUTIME_ID);
    const double process0 = cpu_us(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    round_trip(site(secure), result);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    const double client = cpu_us(CLOCK_THREAD_CPUTIME_ID) - thread0;
    Spent& spent = secure ? tls : plain;
    spent.wall.push_back(took.count());
    spent.client.push_back(client);
    spent.server.push_back(cpu_us(CLOCK_PROCESS_CPUTIME_ID) - process0 - client);
  };
  for (auto _ : state) {
    timed(tls_first);
    timed(!tls_first);
    tls_first = !tls_first;
  }
  const double http_us = median(plain.wall), https_us = median(tls.wall);
  state.counters["http_us"] = http_us;
  state.counters["https_us"] = https_us;
  state.counters["ratio"] = http_us > 0 ? https_us / http_us : 0;
  const double http_client = median(plain.client), https_client = median(tls.client);
  state.counters["http_client_cpu_us"] = http_client;
  state.counters["https_client_cpu_us"] = https_client;
  state.counters["client_cpu_ratio"] = http_client > 0 ? https_client / http_client : 0;
  state.counters["http_server_cpu_us"] = median(plain.server);
  state.counters["https_server_cpu_us"] = median(tls.server);
}

BENCHMARK_CAPTURE(BM_JobRoundTrip, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_JobRoundTrip, tls, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TlsVsPlain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
