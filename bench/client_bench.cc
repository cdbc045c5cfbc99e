// A runner's job round trip through the server client (the poll that hands
// out a job, then the post of its result) against an in-process server,
// over plain HTTP and over HTTPS. BM_JobRoundTrip/tls_vs_plain runs both in
// turn in each iteration and reports their means and ratio: with connections
// kept, HTTPS costs little more than HTTP.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/json/json.h"
#include "client/client.h"
#include "testing/server.h"

namespace {

namespace json = remote::json;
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

void BM_TlsVsPlain(benchmark::State& state) {
  const json::Value result = result_value();
  round_trip(site(false), result);
  round_trip(site(true), result);
  double plain = 0, tls = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    round_trip(site(false), result);
    auto t1 = std::chrono::steady_clock::now();
    round_trip(site(true), result);
    auto t2 = std::chrono::steady_clock::now();
    plain += std::chrono::duration<double>(t1 - t0).count();
    tls += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["http_us"] = plain / n * 1e6;
  state.counters["https_us"] = tls / n * 1e6;
  state.counters["ratio"] = plain > 0 ? tls / plain : 0;
}

BENCHMARK_CAPTURE(BM_JobRoundTrip, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_JobRoundTrip, tls, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TlsVsPlain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
