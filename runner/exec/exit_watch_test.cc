#include "runner/exec/exit_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "testing/process.h"

namespace orvo::os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TempDir;

RunningCommand start(std::string_view command, const TempDir& dir) {
  Spawned spawned = spawn_shell(command, dir.path(), remote::Shell::Sh, 1024, dir.path());
  EXPECT_TRUE(std::holds_alternative<RunningCommand>(spawned));
  return std::get<RunningCommand>(std::move(spawned));
}

// Waits until the command's own process ended, without reaping it.
void wait_process(const RunningCommand& cmd) {
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(cmd.pid), &info, WEXITED | WNOWAIT), 0);
}

TEST(ExitWatch, EndsWhenTheOutputIsInAndTellsTheEndOfTheProcess) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("gate").c_str(), 0600), 0);
  const Clock::time_point before = Clock::now();
  RunningCommand cmd = start("(read x < gate; echo late) & echo early", dir);
  const std::shared_ptr<ExitWatch> watch = watch_exit(cmd);
  wait_process(cmd);
  // The process ended; what it left behind still holds the output.
  const bool ended_early = watch->ended_at().has_value();
  if (Clock::now() - before < kOutputGrace) {
    EXPECT_FALSE(ended_early);
  }
  watch->note_exit(Clock::now());
  const Clock::time_point noted = Clock::now();

  std::ofstream(dir.file("gate")) << "go\n";
  const auto at = watch->wait_ended(60s);
  ASSERT_TRUE(at);
  EXPECT_LE(*at, noted);
  EXPECT_EQ(take_outputs(cmd).stdout_text, "early\nlate\n");
  // The first sighting of the end counts; a later one does not move it.
  watch->note_exit(Clock::now());
  EXPECT_EQ(watch->ended_at(), at);
}

TEST(ExitWatch, OutputHeldForGoodEndsTheCommandAfterTheGrace) {
  TempDir dir;
  RunningCommand cmd = start("sleep 300 & echo started", dir);
  const std::shared_ptr<ExitWatch> watch = watch_exit(cmd);
  const auto at = watch->wait_ended(60s);
  const Clock::time_point now = Clock::now();
  ASSERT_TRUE(at);
  EXPECT_GE(now - *at, kOutputGrace);
  EXPECT_EQ(take_outputs(cmd).stdout_text, "started\n");
  kill_child(cmd);  // and the sleep left in its group
}

TEST(ExitWatch, WithoutAWatcherTheFirstSightingCounts) {
  TempDir dir;
  RunningCommand cmd = start("echo hi", dir);
  ExitWatch watch(cmd.readers);  // no thread notes the end
  EXPECT_EQ(watch.wait_ended(10ms), std::nullopt);
  wait_process(cmd);
  const Clock::time_point seen = Clock::now();
  watch.note_exit(seen);
  EXPECT_EQ(watch.wait_ended(60s), seen);
  EXPECT_EQ(take_outputs(cmd).stdout_text, "hi\n");
}

}  // namespace
}  // namespace orvo::os
