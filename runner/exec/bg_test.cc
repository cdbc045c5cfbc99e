#include "runner/exec/bg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "testing/process.h"

namespace orvo::bg {
namespace {

namespace wire = remote::wire;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A window that would begin inside a secret of several lines begins after
// it, so that no line of it is shown where the masker cannot tell it.
TEST(LastBytes, BeginsPastASecretItsStartFallsInside) {
  const std::string lines = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "a line of output\n";
    return s;
  }();
  struct Case {
    std::string secret;
    std::string rest;  // the part of the secret a window of rest + "after\n" begins in
  } cases[] = {
      {"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nc2hvcnQ=\n-----END PRIVATE KEY-----",
       "c2hvcnQ=\n-----END PRIVATE KEY-----"},
      {"db:\n  password:\n    hunter2secret", "    hunter2secret"},
  };
  for (const Case& c : cases) {
    const std::string text = lines + c.secret + "\nafter\n";
    const OutputWindow w = last_bytes(text, c.rest.size() + 8);
    EXPECT_EQ(w.text, "\nafter\n") << c.secret;
    EXPECT_TRUE(w.cut);
  }
}

TEST(LastBytes, KeepsWholeCharactersAndStartsAfterALineFeed) {
  struct Case {
    std::string_view text;
    size_t limit;
    std::string_view kept;
    bool cut;
  } cases[] = {
      {"", 0, "", false},
      {"abc", 3, "abc", false},
      {"abc", 0, "", true},
      {"abcdef", 3, "def", true},           // no line feed in the window
      {"ab\ncd\nef", 5, "ef", true},        // begins after the first one
      {"abc\n", 2, "", true},               // its only line feed is the last byte
      {"\xEA\xB0\x80나다", 4, "다", true},  // not in the middle of 나
      {"가\n나다라", 10, "나다라", true},   // the window's line feed
  };
  for (const Case& c : cases) {
    const OutputWindow w = last_bytes(c.text, c.limit);
    EXPECT_EQ(w.text, c.kept) << c.text << " / " << c.limit;
    EXPECT_EQ(w.cut, c.cut) << c.text << " / " << c.limit;
  }
}

// An entry whose streams hold the given texts, with no process behind it.
BgEntry entry_with(std::string_view out, std::string_view err) {
  BgEntry e;
  e.child.stdout_capture = os::new_capture(1024).value();
  e.child.stderr_capture = os::new_capture(1024).value();
  os::capture_output_write(*e.child.stdout_capture, out);
  os::capture_output_write(*e.child.stderr_capture, err);
  return e;
}

TEST(DescribeJob, OutputIsStdoutThenAnyStderrMasked) {
  struct Case {
    std::string_view out, err;
    size_t limit;
    std::string_view output;
    bool truncated;
  } cases[] = {
      {"out\n", " \n\t\n", 100, "out\n", false},  // blank stderr adds nothing
      {"out\n", "bad\n", 100, "out\n\n[stderr]\nbad\n", false},
      {"", " x", 100, "\n[stderr]\n x", false},  // stderr is kept untrimmed
      {"out\n", "", 0, "", true},                // printed something, nothing fits
      {"", "", 0, "", false},
      {"a\nb\nc\n", "", 3, "c\n", true},
  };
  for (const Case& c : cases) {
    BgEntry e = entry_with(c.out, c.err);
    const wire::BgJob job = describe_job(e, true, c.limit);
    EXPECT_EQ(job.output, c.output) << c.out << " / " << c.err;
    EXPECT_EQ(job.truncated, c.truncated) << c.out << " / " << c.err;
  }
  BgEntry secret = entry_with("token=Bearer abcdefghijklmnopqrstuvwxyz0123456789\n", "");
  const wire::BgJob job = describe_job(secret, true, 1000);
  EXPECT_NE(job.output.find("[MASKED:"), std::string::npos) << job.output;
  EXPECT_EQ(job.output.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  // Without output nothing of it is read.
  EXPECT_EQ(describe_job(secret, false, 1000).output, "");
}

class BgTableTest : public ::testing::Test {
 protected:
  wire::BgJob start(int64_t conv, std::string_view command) {
    os::Spawned spawned =
        os::spawn_shell(command, folder_.path(), remote::Shell::Sh, 262144, folder_.path());
    EXPECT_TRUE(std::holds_alternative<os::RunningCommand>(spawned));
    return start_job(table_, conv, command, std::get<os::RunningCommand>(std::move(spawned)));
  }
  // Waits on the watch that decides for every query when the command ended.
  std::optional<Clock::time_point> wait_ended(uint64_t id) {
    for (const BgEntry& e : table_.entries)
      if (e.id == id) return e.watch->wait_ended(60s);
    ADD_FAILURE() << "no bg-" << id;
    return std::nullopt;
  }
  // The command's record once it has ended.
  wire::BgJob ended(int64_t conv, uint64_t id) {
    EXPECT_TRUE(wait_ended(id)) << "bg-" << id << " did not end";
    auto job = read_output(table_, conv, id, kOutputLimit);
    EXPECT_TRUE(job && !job->running) << "bg-" << id;
    return job ? *job : wire::BgJob{};
  }
  // Waits until the command's own process ended, without reaping it.
  static void wait_process(uint32_t pid) {
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
  }
  static uint64_t ms(Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  static std::vector<uint64_t> ids(const std::vector<wire::BgJob>& jobs) {
    std::vector<uint64_t> out;
    for (const auto& j : jobs) out.push_back(j.id);
    return out;
  }

  testing_support::TempDir folder_;
  BgTable table_;
};

TEST_F(BgTableTest, IdsAreNeverGivenAgainAndEndedEntriesBeyond32Go) {
  for (uint64_t i = 1; i <= 40; ++i) {
    EXPECT_EQ(start(1, "true").id, i);
    ended(1, i);
  }
  const std::vector<wire::BgJob> listed = list_jobs(table_, 1);
  ASSERT_EQ(listed.size(), kEntriesKept);
  EXPECT_EQ(listed.front().id, 9u);
  EXPECT_EQ(listed.back().id, 40u);
}

TEST_F(BgTableTest, LimitsComputerFirstThenConversation) {
  std::vector<uint32_t> pids;
  for (int64_t conv : {1, 1, 1, 2, 2, 2, 2}) pids.push_back(start(conv, "sleep 10").pid);
  EXPECT_EQ(check_limits(table_, 1), std::string(kConversationLimitText));
  EXPECT_EQ(check_limits(table_, 3), std::nullopt);
  pids.push_back(start(3, "sleep 10").pid);
  EXPECT_EQ(check_limits(table_, 3), std::string(kComputerLimitText));
  EXPECT_EQ(check_limits(table_, 1), std::string(kComputerLimitText));

  // A stopped command no longer counts.
  auto stopped = jobs_for_pids(table_, {pids[0]});
  ASSERT_TRUE(stopped);
  EXPECT_EQ(check_limits(table_, 1), std::nullopt);
  EXPECT_EQ(running_pids(table_), std::vector<uint32_t>(pids.begin() + 1, pids.end()));

  EXPECT_EQ(stop_all_jobs(table_), 7u);
  EXPECT_TRUE(running_pids(table_).empty());
  for (const wire::BgJob& job : list_jobs(table_, 2)) {
    EXPECT_FALSE(job.running);
    EXPECT_TRUE(job.stopped);
    EXPECT_EQ(job.exit, std::nullopt);
  }
  EXPECT_EQ(stop_all_jobs(table_), 0u);
}

TEST_F(BgTableTest, EndedCommandsAreReportedOnceToTheirOwnConversation) {
  start(1, "echo hi; echo oops >&2; exit 3");
  start(2, "true");
  const wire::BgJob done = ended(1, 1);
  EXPECT_EQ(done.exit, 3);
  EXPECT_EQ(done.output, "hi\n\n[stderr]\noops\n");
  EXPECT_FALSE(done.stopped);
  ended(2, 2);
  EXPECT_EQ(read_output(table_, 2, 1, kOutputLimit), std::nullopt);  // not its conversation

  EXPECT_EQ(ids(take_finished(table_, 1)), std::vector<uint64_t>{1});
  EXPECT_TRUE(take_finished(table_, 1).empty());
  EXPECT_EQ(ids(list_jobs(table_, 1)), std::vector<uint64_t>{1});  // still listed
  EXPECT_EQ(ids(take_finished(table_, 2)), std::vector<uint64_t>{2});
}

TEST_F(BgTableTest, KillByPidStopsOnlyWhenEveryPidIsARunningCommand) {
  const wire::BgJob a = start(1, "sleep 10");
  const wire::BgJob b = start(2, "sleep 10");
  EXPECT_EQ(jobs_for_pids(table_, {a.pid, 999999}), std::nullopt);
  EXPECT_EQ(running_pids(table_).size(), 2u);

  auto stopped = jobs_for_pids(table_, {b.pid, a.pid});
  ASSERT_TRUE(stopped);
  EXPECT_EQ(ids(*stopped), (std::vector<uint64_t>{2, 1}));  // in the order named
  for (const wire::BgJob& job : *stopped) {
    EXPECT_TRUE(job.stopped);
    EXPECT_FALSE(job.running);
    EXPECT_EQ(job.exit, std::nullopt);
  }
  // Their end was told in the kill's answer.
  EXPECT_TRUE(take_finished(table_, 1).empty());
  EXPECT_TRUE(take_finished(table_, 2).empty());
}

TEST_F(BgTableTest, TimeRunsToTheEndOfTheProcessNotToWhenItWasNoticed) {
  const Clock::time_point before = Clock::now();
  start(1, "sleep 0.2");
  ASSERT_TRUE(wait_ended(1));
  const Clock::time_point seen = Clock::now();
  // Nothing asks the table until well after the end.
  std::this_thread::sleep_for(500ms);
  const std::vector<wire::BgJob> listed = list_jobs(table_, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].running);
  EXPECT_GE(listed[0].elapsed_ms, 200u);
  EXPECT_LE(listed[0].elapsed_ms, ms(seen - before));
}

TEST_F(BgTableTest, EndsOnlyWithItsExitStatusInHand) {
  ASSERT_EQ(mkfifo(folder_.file("gate").c_str(), 0600), 0);
  // Its output is in while its process still runs.
  const wire::BgJob job = start(1, "exec >&- 2>&-; read x < gate; exit 3");
  ASSERT_TRUE(os::wait_outputs(table_.entries.front().child.readers, 60s));
  // The watch has word of an end (as its thread may just after the table
  // looked at the process): without its own sight of the end, the table
  // would have an ended command with no exit code.
  table_.entries.front().watch->note_exit(Clock::now());
  const std::vector<wire::BgJob> listed = list_jobs(table_, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].running);
  EXPECT_TRUE(take_finished(table_, 1).empty());

  std::ofstream(folder_.file("gate")) << "go\n";
  wait_process(job.pid);
  const std::vector<wire::BgJob> done = take_finished(table_, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].running);
  EXPECT_EQ(done[0].exit, 3);
}

TEST_F(BgTableTest, RunsUntilItsOutputIsInThoughItsProcessEnded) {
  ASSERT_EQ(mkfifo(folder_.file("gate").c_str(), 0600), 0);
  const Clock::time_point before = Clock::now();
  const wire::BgJob job = start(1, "(read x < gate; echo late; echo oops >&2) & echo early");
  wait_process(job.pid);
  // What it left behind still holds its output, so it runs on for every
  // query, and its end is not reported.
  const std::vector<uint32_t> pids = running_pids(table_);
  const std::vector<wire::BgJob> finished = take_finished(table_, 1);
  const Clock::time_point looked = Clock::now();
  if (looked - before < os::kOutputGrace) {
    EXPECT_EQ(pids, std::vector<uint32_t>{job.pid});
    EXPECT_TRUE(finished.empty());
  }

  std::ofstream(folder_.file("gate")) << "go\n";
  const wire::BgJob done = ended(1, job.id);
  EXPECT_EQ(done.output, "early\nlate\n\n[stderr]\noops\n");
  EXPECT_EQ(done.exit, 0);
  // Its time is that of its own process, which those queries saw ended.
  EXPECT_LE(done.elapsed_ms, ms(looked - before));
  EXPECT_EQ(ids(take_finished(table_, 1)), std::vector<uint64_t>{job.id});
}

TEST_F(BgTableTest, KillingACommandAlsoStopsWhatItLeftHoldingItsOutput) {
  const Clock::time_point before = Clock::now();
  const wire::BgJob job = start(1, "sleep 300 & echo left");
  wait_process(job.pid);
  const auto stopped = jobs_for_pids(table_, {job.pid});
  if (!stopped && Clock::now() - before >= os::kOutputGrace) {
    GTEST_SKIP() << "the machine stalled past the grace for held output";
  }
  ASSERT_TRUE(stopped);
  ASSERT_EQ(stopped->size(), 1u);
  EXPECT_FALSE((*stopped)[0].running);
  EXPECT_TRUE((*stopped)[0].stopped);
  // Ended because the pipes closed, not because the grace ran out: the
  // sleep that held them is gone.
  EXPECT_TRUE(os::wait_outputs(table_.entries.front().child.readers, 0s));
  EXPECT_EQ(read_output(table_, 1, job.id, kOutputLimit)->output, "left\n");
}

TEST(BgTable, DroppingTheTableStopsWhatStillRuns) {
  testing_support::TempDir folder;
  uint32_t pid = 0;
  {
    BgTable table;
    os::Spawned spawned =
        os::spawn_shell("sleep 10", folder.path(), remote::Shell::Sh, 1024, folder.path());
    pid = start_job(table, 1, "sleep 10", std::get<os::RunningCommand>(std::move(spawned))).pid;
    ASSERT_EQ(kill(static_cast<pid_t>(pid), 0), 0);
  }
  EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace orvo::bg
