// The processor time of the full screen doing nothing: `orvo` runs in a
// tmux window against the in-process test server (project open, runner
// attached and polling, each poll held 25 s as the server holds it), and
// once its screen shows the project, the CPU time of its threads (from
// /proc/PID/task/*/schedstat) is read before and after a 10-second wait
// with no key, no event and no work running. "core_pct" is the time of
// all threads as a share of one core over the wait, "screen_pct" that of
// the screen thread alone.
//
// The program measured is ORVO_BIN when set (to compare two builds), else
// the `orvo` built beside this bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/session.h"
#include "testing/chat_routes.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/tmux.h"
#include "testing/turn_routes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProject = "웹앱-프로젝트";

std::string orvo_path() {
  if (const char* bin = std::getenv("ORVO_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "orvo").string();
}

// Nanoseconds of processor time one thread has used.
uint64_t thread_ns(const fs::path& task) {
  std::ifstream in(task / "schedstat");
  uint64_t ns = 0;
  return in >> ns ? ns : 0;
}

// Nanoseconds of processor time all threads of `pid` have used.
uint64_t cpu_ns(int pid) {
  uint64_t sum = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    sum += thread_ns(task.path());
  return sum;
}

void BM_IdleScreen(benchmark::State& state) {
  testing_support::TempDir home, work;
  testing_support::TestServer server;
  testing_support::ScriptedAgent agent{server, std::chrono::seconds(25)};
  testing_support::ChatServer chat{server};
  testing_support::TurnServer turns{server, 100};
  server.on("GET", "/api/me", testing_support::json_answer(R"({"device":"d-1"})"));
  home.write("config/session.json",
             orvo::client::session_to_text(
                 {server.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
  work.write("a.txt", "hello\n");
  chat.add_project(testing_support::personal_project(1, kProject, true));
  chat.set_models(R"({"models":[{"id":"m1","label":"M1"}],"default_model":"m1"})");
  testing_support::Tmux tmux({{"ORVO_CONFIG_DIR", home.file("config")},
                              {"ORVO_DATA_DIR", home.file("data")},
                              {"ORVO_HOST_NAME", "desk"},
                              {"HOME", home.path()},
                              {"PATH", "/usr/bin:/bin"},
                              {"TERM", "tmux-256color"},
                              {"LANG", "C.UTF-8"}},
                             100, 30);
  if (!tmux.ok()) return state.SkipWithError("no tmux");
  tmux.type("cd '" + work.path() + "' && exec '" + orvo_path() + "'");
  tmux.key("Enter");
  if (!tmux.wait_for(kProject)) return state.SkipWithError("the screen did not open");
  const int pid = tmux.shell_pid();  // the shell became orvo
  // Let the start-up requests (models, release check) settle.
  std::this_thread::sleep_for(2s);
  const fs::path screen_thread = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  double pct = 0, screen_pct = 0;
  for (auto _ : state) {
    const uint64_t before = cpu_ns(pid), screen_before = thread_ns(screen_thread);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10s);
    const auto wall = std::chrono::steady_clock::now() - t0;
    const double wall_ns =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count());
    pct = 100.0 * static_cast<double>(cpu_ns(pid) - before) / wall_ns;
    screen_pct = 100.0 * static_cast<double>(thread_ns(screen_thread) - screen_before) / wall_ns;
    state.SetIterationTime(std::chrono::duration<double>(wall).count());
  }
  state.counters["core_pct"] = pct;
  state.counters["screen_pct"] = screen_pct;
  tmux.key("C-d");
}
BENCHMARK(BM_IdleScreen)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
