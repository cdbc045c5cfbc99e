// Fetching a 10 MB body from a loopback server, plainly and over TLS: the web
// client's exchange against curl (`curl -s -o /dev/null`) fetching the same
// answer from the same server. curl's times include starting the program;
// BM_Curl/empty shows that part alone (an answer without body).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "testing/fixed_server.h"
#include "testing/tls.h"
#include "web/http/exchange.h"
#include "web/http/tls.h"

extern char** environ;

namespace {

// The same constant sizes the answer, caps the client's max_body and checks the length received,
// so changing it here keeps all three in step.
constexpr size_t kBody = 10 * 1024 * 1024;

std::string answer() {
  // Content-Length is computed from kBody, 10485760 bytes, and must equal the run of 'x' after the
  // blank line, since that is how a client knows where the body ends.
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(kBody) + "\r\n\r\n" + std::string(kBody, 'x');
}

// cert must stay declared before tls: members are built in order and destroyed in reverse, so the
// certificate exists for as long as the server that was given its address.
struct Servers {
  testing_support::TestCertificate cert = testing_support::make_test_certificate({"127.0.0.1"});
  testing_support::FixedServer plain{{.answer = answer()}};
  testing_support::FixedServer tls{{.answer = answer(), .tls = &cert}};
  testing_support::FixedServer empty{{.answer = "HTTP/1.1 204 No Content\r\n\r\n"}};
  std::string ca_file = "/tmp/orvo-web-bench-ca-" + std::to_string(getpid()) + ".pem";

  // The authority goes out two ways: registered inside this process for the web client, and
  // written to a file for curl, which runs as a separate process. The temporary stream closes at
  // the end of its statement, so the file is complete before curl can open it.
  Servers() {
    web::http::trust_authority_for_tests(cert.ca_pem);
    std::ofstream(ca_file) << cert.ca_pem;
  }
  ~Servers() { std::remove(ca_file.c_str()); }
  // Any kind other than "tls" and "empty" means the plain server.
  std::string url(const std::string& kind) const {
    if (kind == "tls") return "https://127.0.0.1:" + std::to_string(tls.port()) + "/big";
    if (kind == "empty") return "http://127.0.0.1:" + std::to_string(empty.port()) + "/none";
    return "http://127.0.0.1:" + std::to_string(plain.port()) + "/big";
  }
};

Servers& servers() {
  static Servers s;
  return s;
}

void BM_WebExchange(benchmark::State& state, const std::string& kind) {
  web::http::NetSettings direct;
  direct.rules.hosts = {"127.0.0.1"};
  // The first call to servers() makes the certificate and starts the servers, so it stays ahead of
  // the timed loop.
  const std::string url = servers().url(kind);
  for (auto _ : state) {
    web::http::HttpRequest req;
    req.url = url;
    req.max_body = kBody;
    req.deadline = web::http::Clock::now() + std::chrono::seconds(60);
    req.timeout_s = 60;
    const auto got = web::http::request(direct, req);
    // A body of any other length fails the run, so the "empty" kind cannot be measured with this
    // function.
    if (!got || got->body.size() != kBody) {
      state.SkipWithError(got ? "short body" : got.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(got->body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody));
}

void BM_Curl(benchmark::State& state, const std::string& kind) {
  std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "--noproxy", "*"};
  if (kind == "tls") args.insert(args.end(), {"--cacert", servers().ca_file});
  args.push_back(servers().url(kind));
  // argv points into the strings of args, so args must be complete before this loop and outlive
  // each spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl cannot be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A curl killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  if (kind != "empty") state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody));
}

BENCHMARK_CAPTURE(BM_WebExchange, plain, "plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Curl, plain, "plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WebExchange, tls, "tls")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Curl, tls, "tls")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Curl, empty, "empty")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
