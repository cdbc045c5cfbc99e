// Start-to-finish cost of one shell command through the runner's layer
// (environment cleaning, process group, pipes and reader threads, waiting,
// decoding), against the bare system calls that start and wait for the same
// shell. Beside them, the look for orphaned children to reap that a runner
// process makes after every poll answer and every command.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <variant>

#include "os/jobs.h"
#include "runner/exec/spawn.h"

extern char** environ;

namespace {

void BM_RunShellCommand(benchmark::State& state) {
  const std::string folder = "/tmp";
  for (auto _ : state) {
    auto run =
        orvo::os::run_shell_command("true", folder, remote::Shell::Sh, std::chrono::seconds(10),
                                    262144, "/tmp/orvo-out", false, {});
    const auto& out = std::get<orvo::os::ExecOut>(run);
    if (out.exit != 0) state.SkipWithError("command failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RunShellCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PosixSpawnDirect(benchmark::State& state) {
  char sh[] = "/bin/sh", c[] = "-c", cmd[] = "true";
  char* argv[] = {sh, c, cmd, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PosixSpawnDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Only a runner process looks: this one becomes one, as `orvo connect` does.
void BM_ReapOrphans(benchmark::State& state) {
  if (!orvo::os::become_runner_process()) {
    state.SkipWithError("cannot become a child subreaper");
    return;
  }
  for (auto _ : state) orvo::os::reap_orphans();
}
BENCHMARK(BM_ReapOrphans)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
