/*
 * Checks each kind of result except PollFailed with small shell scripts run through run_piped. The
 * helper sh fills in a complete run, and a test then changes just the field it is about. Two tests
 * start a long sleep and find it again through a pid file, to clear it or to see that it was
 * stopped.
 */
#include "os/piped.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "os/proc.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

using namespace std::chrono_literals;

// The time limits are generous, so a test that wants one of them reached lowers it itself.
PipedRun sh(const std::string& script, std::string input = "") {
  PipedRun run;
  run.program = "/bin/sh";
  run.args = {"-c", script};
  run.folder = "/";
  run.env = {{"PATH", "/usr/bin:/bin"}, {"MARK", "from-env"}};
  run.input = std::move(input);
  run.output_limit = 65536;
  run.run_limit = 60s;
  run.poll_step = 20ms;
  run.output_wait = 5s;
  return run;
}

PipedRun missing_program() {
  PipedRun run = sh("");
  run.program = "/nonexistent/program";
  return run;
}

TEST(RunPiped, InputOutputAndEnds) {
  // The signal row expects 137, which is 128 + 9. The row with 1 MiB of input, more than a pipe
  // holds by default, shows that a child which exits without reading neither blocks the run nor
  // fails it.
  struct Case {
    std::string name;
    PipedRun run;
    PipedResult::Kind kind;
    int code;
    std::optional<std::string> output;
  } cases[] = {
      {"input echoed", sh("cat; echo \"$MARK\" in \"$PWD\"; echo err >&2", "line\n"),
       PipedResult::Kind::Ended, 0, "line\nfrom-env in /\n"},
      {"an exit code", sh("exit 3"), PipedResult::Kind::Ended, 3, ""},
      {"a signal", sh("kill -9 $$"), PipedResult::Kind::Ended, 137, ""},
      {"a child that does not read its input", sh("exit 0", std::string(1 << 20, 'x')),
       PipedResult::Kind::Ended, 0, ""},
      {"no such program", missing_program(), PipedResult::Kind::NotStarted, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const PipedResult r = run_piped(c.run);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.exit_code, c.code) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

TEST(RunPiped, OutputPastTheLimitIsNotRead) {
  // 100000 bytes are made against a limit of 65536; the first 65536 come back and the run still
  // counts as Ended.
  const PipedResult r = run_piped(sh("head -c 100000 /dev/zero | tr '\\0' a"));
  ASSERT_EQ(r.kind, PipedResult::Kind::Ended);
  ASSERT_TRUE(r.output);
  EXPECT_EQ(*r.output, std::string(65536, 'a'));
}

TEST(RunPiped, OutputHeldByADescendantIsWaitedForBriefly) {
  testing_support::TempDir dir;
  // The sleep inherits standard output and holds it open long after the shell has exited.
  PipedRun run = sh("sleep 300 & echo $! > " + dir.file("pid"));
  run.output_wait = 100ms;
  const PipedResult r = run_piped(run);
  EXPECT_EQ(r.kind, PipedResult::Kind::Ended);
  EXPECT_EQ(r.output, std::nullopt);
  kill(std::stoi(testing_support::read_file(dir.file("pid"))), SIGKILL);
}

TEST(RunPiped, PastTheLimitTheWholeTreeStops) {
  testing_support::TempDir dir;
  const std::string pid_file = dir.file("pid");
  // setsid moves the sleep out of the shell's process group, so killing that group alone would
  // miss it. The move from .tmp means that an existing pid file holds a whole id.
  PipedRun run = sh("setsid sleep 300 & echo $! > " + pid_file + ".tmp; mv " + pid_file + ".tmp " +
                    pid_file + "; wait");
  // On a slow machine the limit may strike before the id is written, so the run is repeated with 1
  // s, 2 s and so on, up to 16 s.
  for (auto limit = 500ms;; limit *= 2) {
    run.run_limit = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    EXPECT_EQ(run_piped(run).kind, PipedResult::Kind::TimedOut);
    if (std::filesystem::exists(pid_file)) break;
    ASSERT_LT(limit, 16s) << "the script never started its process";
  }
  const pid_t child = std::stoi(testing_support::read_file(pid_file));
  for (int i = 0; i < 1000; ++i) {
    const auto stat = read_proc_stat(child);
    if (!stat || stat->state == 'Z') return;
    std::this_thread::sleep_for(10ms);
  }
  FAIL() << "process " << child << " still runs";
}

}  // namespace
}  // namespace orvo::os
