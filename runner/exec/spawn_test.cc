/*
 * Runs real shell commands through run_shell_command, spawn_shell and the steps around them, and
 * checks the exit code, the captured text, the time taken and which processes are left. Many tests
 * use run(), which waits for a finished ExecOut; those that need a live command get one from
 * start_kept(), watch its output with wait_for_lines() and end it with kill_child(), then
 * finish_command(). Process states are looked up by pid in loops with a time limit, because
 * output, setsid and reaping happen at their own pace. The last test lowers the thread limit and
 * so works in a process of its own.
 */
#include "runner/exec/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "os/jobs.h"
#include "os/lookup.h"
#include "os/proc.h"
#include "os/test_env.h"
#include "testing/process.h"
#include "testing/thread_limit.h"

namespace orvo::os {
namespace {

using testing_support::child_check;

using namespace std::chrono_literals;
using testing_support::TempDir;

constexpr size_t kCap = 262144;

// Each setter assigns through the comma operator and returns the object, so options can be chained
// on a temporary, which lives until the call it is passed to has returned.
struct RunOptions {
  std::string folder;  // empty: a fresh temporary folder
  std::chrono::nanoseconds timeout = 20s;
  size_t cap = kCap;
  std::string out_folder = "/tmp/orvo-out";

  RunOptions& in(std::string f) { return folder = std::move(f), *this; }
  RunOptions& limit(std::chrono::nanoseconds t) { return timeout = t, *this; }
  RunOptions& capped(size_t c) { return cap = c, *this; }
  RunOptions& out_to(std::string f) { return out_folder = std::move(f), *this; }
};

// Runs a command to its end or its timeout. With keep_running false the variant can only hold an
// ExecOut. The temporary folder is declared first, so it outlives the command's result.
ExecOut run(std::string_view command, const RunOptions& o = RunOptions()) {
  TempDir dir;
  CommandRun r = run_shell_command(command, o.folder.empty() ? dir.path() : o.folder,
                                   remote::Shell::Sh, o.timeout, o.cap, o.out_folder, false, {});
  EXPECT_TRUE(std::holds_alternative<ExecOut>(r));
  return std::get<ExecOut>(std::move(r));
}

// Gets a live command by letting a 100 ms timeout pass with keep_running set. The command must
// therefore run longer than that; one that ends sooner comes back as an ExecOut and fails the
// check.
RunningCommand start_kept(std::string_view command, const std::string& folder) {
  CommandRun r =
      run_shell_command(command, folder, remote::Shell::Sh, 100ms, kCap, "/tmp/o", true, {});
  EXPECT_TRUE(std::holds_alternative<RunningCommand>(r));
  return std::get<RunningCommand>(std::move(r));
}

// Waits until the standard output of a running command holds `lines` lines.
std::vector<std::string> wait_for_lines(RunningCommand& cmd, size_t lines) {
  // Polls for up to about 5 seconds. Each round parses the whole output afresh, since take_outputs
  // returns everything captured so far. A last line without its newline is counted too.
  for (int i = 0; i < 500; ++i) {
    std::istringstream in(take_outputs(cmd).stdout_text);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    if (got.size() >= lines) return got;
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "no " << lines << " lines in time";
  return {};
}

// Gone, or a zombie waiting for a parent that is not us.
bool process_gone(pid_t pid) {
  // Waits up to about 3 seconds. A zombie counts as gone because a process whose parent died is
  // reaped by whichever process inherits it, at a time this test does not control.
  for (int i = 0; i < 300; ++i) {
    const auto st = read_proc_stat(pid);
    if (!st || st->state == 'Z') return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Death by SIGTERM gives 128 + 15 = 143, by the rule in exit_from. The 127 for an unknown program
// comes from the shell itself; the empty stderr tells it apart from a start failure, which has the
// same code but carries a message.
TEST(RunShellCommand, ExitCodesAndBothOutputs) {
  const struct {
    const char* command;
    int exit;
    const char* out;
    const char* err;
  } cases[] = {
      {"true", 0, "", ""},
      {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
      {"exit 255", 255, "", ""},
      {"kill -TERM $$", 128 + SIGTERM, "", ""},
      {"no-such-program-here 2>/dev/null", 127, "", ""},
      {"read x; echo $?", 0, "1\n", ""},  // standard input is empty
  };
  for (const auto& c : cases) {
    const ExecOut out = run(c.command);
    EXPECT_EQ(out.exit, c.exit) << c.command;
    EXPECT_EQ(out.stdout_text, c.out) << c.command;
    EXPECT_EQ(out.stderr_text, c.err) << c.command;
    EXPECT_FALSE(out.timed_out) << c.command;
    EXPECT_FALSE(out.truncated) << c.command;
  }
}

TEST(RunShellCommand, RunsInTheWorkFolder) {
  TempDir dir;
  // Both sides resolve symbolic links, so the comparison also holds when the temporary folder is
  // reached through one.
  EXPECT_EQ(run("pwd -P", RunOptions().in(dir.path())).stdout_text,
            std::filesystem::canonical(dir.path()).string() + "\n");
}

// The failure comes back from spawn_shell, so run_shell_command returns before it reaches the
// callback: no process id is reported for a command that never ran.
TEST(RunShellCommand, MissingWorkFolderIsExit127WithTheReason) {
  TempDir dir;
  bool called = false;
  CommandRun r = run_shell_command("true", dir.file("missing"), remote::Shell::Sh, 5s, kCap, "/o",
                                   false, [&](uint32_t) { called = true; });
  ASSERT_TRUE(std::holds_alternative<ExecOut>(r));
  const ExecOut& out = std::get<ExecOut>(r);
  EXPECT_EQ(out.exit, 127);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_EQ(out.stderr_text, "명령을 시작하지 못했습니다: No such file or directory (os error 2)");
  EXPECT_FALSE(out.timed_out);
  EXPECT_FALSE(called);
}

// With no such shell installed, shell_program falls back to a bare name, and start_process answers
// ENOENT for a name without a slash. The executable "cmd" placed in the work folder would print
// "planted" and exit 0 if the name were looked up there.
TEST(RunShellCommand, WindowsShellsAreNeverLookedForInTheWorkFolder) {
  if (find_exe("pwsh") || find_exe("powershell") || find_exe("cmd")) GTEST_SKIP();
  TempDir dir;
  dir.write("cmd", "#!/bin/sh\necho planted\n");
  chmod(dir.file("cmd").c_str(), 0755);
  for (remote::Shell kind : {remote::Shell::Cmd, remote::Shell::PowerShell}) {
    CommandRun r = run_shell_command("echo hi", dir.path(), kind, 5s, kCap, "/o", false, {});
    const ExecOut& out = std::get<ExecOut>(r);
    EXPECT_EQ(out.exit, 127);
    EXPECT_TRUE(out.stderr_text.starts_with("명령을 시작하지 못했습니다: ")) << out.stderr_text;
  }
}

// new_capture turns the cap down before any process is started, and the error takes the same route
// as a failed start: exit 127 with the reason in stderr.
TEST(RunShellCommand, CapBelowTwoIsRefused) {
  const ExecOut out = run("echo hi", RunOptions().capped(1));
  EXPECT_EQ(out.exit, 127);
  EXPECT_TRUE(out.stderr_text.starts_with("명령을 시작하지 못했습니다: ")) << out.stderr_text;
}

TEST(RunShellCommand, ReportsTheProcessIdBeforeWaiting) {
  TempDir dir;
  std::atomic<uint32_t> seen = 0;
  std::atomic<bool> alive_when_seen = false;
  CommandRun r = run_shell_command("sleep 0.3; echo $$", dir.path(), remote::Shell::Sh, 5s, kCap,
                                   "/o", false, [&](uint32_t pid) {
                                     seen = pid;
                                     alive_when_seen = read_proc_stat(pid).has_value();
                                   });
  const ExecOut& out = std::get<ExecOut>(r);
  // The shell prints its own id, which shows that the reported pid is the shell itself and not
  // some process in between.
  EXPECT_EQ(out.stdout_text, std::to_string(seen.load()) + "\n");
  EXPECT_TRUE(alive_when_seen);
}

// A stopped command has no exit code: kill_child records NoCode, and finish_command fills in the
// exit only for Exited. What was captured before the stop is still returned.
TEST(RunShellCommand, TimeoutStopsTheCommandAndKeepsItsOutput) {
  const auto t0 = std::chrono::steady_clock::now();
  const ExecOut out = run("echo before; sleep 30; echo after", RunOptions().limit(1s));
  EXPECT_TRUE(out.timed_out);
  EXPECT_EQ(out.exit, std::nullopt);
  EXPECT_EQ(out.stdout_text, "before\n");
  // The wait loop gives up only once the time spent has reached the timeout, so less than 1000 ms
  // would mean it stopped early. The 5 second bound shows that the 30 second sleep was not waited
  // for.
  EXPECT_GE(out.elapsed_ms, 1000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

// "b" is written about 0.5 s after the start, well past the 100 ms timeout, so seeing it shows
// that the output readers go on after the command is handed back. Reading the output on the way
// takes nothing from the final result, which still holds both lines.
TEST(RunShellCommand, KeepRunningHandsBackALiveCommand) {
  TempDir dir;
  RunningCommand cmd = start_kept("echo a; sleep 0.5; echo b; sleep 30", dir.path());
  EXPECT_FALSE(poll_exit(cmd));
  EXPECT_EQ(wait_for_lines(cmd, 2), (std::vector<std::string>{"a", "b"}));
  kill_child(cmd);
  // timed_out is passed through from the caller; finish_command does not work it out.
  const ExecOut out = finish_command(cmd, true);
  EXPECT_EQ(out.exit, std::nullopt);
  EXPECT_TRUE(out.timed_out);
  EXPECT_EQ(out.stdout_text, "a\nb\n");
}

TEST(RunShellCommand, OutputOverTheCapKeepsBothEnds) {
  // 500 lines of 10 bytes: 5000 bytes, of which 1000 are kept.
  const ExecOut out = run("i=0; while [ $i -lt 500 ]; do printf '%09d\\n' $i; i=$((i+1)); done",
                          RunOptions().capped(1000));
  std::string all;
  for (int i = 0; i < 500; ++i) {
    char line[16];
    snprintf(line, sizeof line, "%09d\n", i);
    all += line;
  }
  EXPECT_TRUE(out.truncated);
  // Half the cap is kept from each end: bytes 0 to 499 and 4500 to 4999, so 5000 - 1000 = 4000
  // bytes are reported as left out.
  EXPECT_EQ(out.stdout_text,
            all.substr(0, 500) + "\n... (가운데 4000바이트 생략) ...\n" + all.substr(4500));
}

// Each stream carries 204800 bytes, below the cap of 262144, but together they make 409600. A cap
// shared by both streams would cut them.
TEST(RunShellCommand, EachStreamHasItsOwnCap) {
  const ExecOut out =
      run("head -c 204800 /dev/zero | tr '\\0' o; head -c 204800 /dev/zero | tr '\\0' e >&2");
  EXPECT_FALSE(out.truncated);
  EXPECT_EQ(out.stdout_text, std::string(204800, 'o'));
  EXPECT_EQ(out.stderr_text, std::string(204800, 'e'));
}

// The cap of 104 keeps 52 bytes from each end of 1000. The head is five whole words and 2 of the 3
// bytes of the next character; the tail starts with the last byte of a character and a space, then
// five words. Each broken character shows as one U+FFFD. The utf16 row gives its length of 8
// because its last byte is zero, which a plain C string would lose.
TEST(RunShellCommand, DecodesKoreanOutputInEachEncoding) {
  TempDir dir;
  std::string korean_over_cap;
  for (int i = 0; i < 100; ++i) korean_over_cap += "한국어 ";  // 10 bytes each
  const struct {
    const char* name;
    std::string bytes;
    size_t cap;
    std::string text;
  } cases[] = {
      {"utf8", "명령 완료\n", kCap, "명령 완료\n"},
      {"euckr", "\xC0\xDF\xB8\xF8\xB5\xC8 \xB8\xED\xB7\xC9\r\n", kCap, "잘못된 명령\r\n"},
      {"utf16", std::string("\xFF\xFE\x5C\xD5\x6D\xAD\x0A\x00", 8), kCap, "한국\n"},
      // Cut inside characters at both ends of the gap: still Korean.
      {"utf8-over-cap", korean_over_cap, 104,
       "한국어 한국어 한국어 한국어 한국어 \uFFFD\n... (가운데 896바이트 생략) ...\n"
       "\uFFFD 한국어 한국어 한국어 한국어 한국어 "},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    const ExecOut out =
        run(std::string("cat ") + c.name, RunOptions().in(dir.path()).capped(c.cap));
    EXPECT_EQ(out.stdout_text, c.text) << c.name;
  }
}

// The subshell in the background inherits the output pipe, so the readers see no end when the
// shell exits. finish_command waits the full kOutputGrace and then takes what has been captured,
// which is why the result cannot come sooner than that.
TEST(RunShellCommand, BackgroundChildHoldingThePipeDoesNotHoldTheResult) {
  const auto t0 = std::chrono::steady_clock::now();
  const ExecOut out = run("(sleep 300; echo late) & echo $!");
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(out.exit, 0);
  EXPECT_FALSE(out.timed_out);
  EXPECT_GE(took, kOutputGrace);
  // The result came while the child that holds the pipe still ran.
  const pid_t child = std::stoi(out.stdout_text);
  const auto st = read_proc_stat(child);
  ASSERT_TRUE(st.has_value());
  EXPECT_NE(st->state, 'Z');
  // The group is killed below; if it were the test's own group, the test would kill itself.
  ASSERT_NE(st->pgrp, getpgrp());
  killpg(st->pgrp, SIGKILL);
}

// setsid moves the first sleep into a session and group of its own, so a signal to the command's
// group cannot reach it; kill_child has to find it by walking the process tree while its parent
// still lives. The second sleep stays in the group.
TEST(KillChild, EndsEveryDescendantAlsoOneInItsOwnSession) {
  TempDir dir;
  RunningCommand cmd =
      start_kept("setsid sleep 300 & echo $!; sleep 300 & echo $!; sleep 300", dir.path());
  const auto lines = wait_for_lines(cmd, 2);
  ASSERT_EQ(lines.size(), 2u);
  const pid_t escaped = std::stoi(lines[0]);
  const pid_t grouped = std::stoi(lines[1]);
  // Wait until setsid has taken effect, so the test covers a process that
  // left the command's group.
  for (int i = 0; i < 300; ++i) {
    // Right after the fork the process is still in the command's group, whose id is the command's
    // pid, until setsid runs.
    const auto st = read_proc_stat(escaped);
    if (st && st->pgrp != cmd.pid) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(read_proc_stat(escaped)->pgrp, cmd.pid);
  EXPECT_TRUE(in_runner_job(static_cast<uint32_t>(grouped)));
  EXPECT_FALSE(in_runner_job(static_cast<uint32_t>(escaped)));

  kill_child(cmd);
  EXPECT_TRUE(process_gone(escaped));
  EXPECT_TRUE(process_gone(grouped));
  const ExecOut out = finish_command(cmd, false);
  // kill_child made the command end, so it has no exit code although timed_out is false here.
  EXPECT_EQ(out.exit, std::nullopt);
}

TEST(KillProcessTree, CancelFromAnotherThreadEndsTheWait) {
  TempDir dir;
  std::atomic<uint32_t> pid = 0;
  // The callback publishes the pid from the waiting thread, and this thread then cancels from
  // outside. The extra 100 ms let run_shell_command get into its wait, which is the state the test
  // is about.
  std::thread canceller([&] {
    while (pid == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    kill_process_tree(pid);
  });
  const auto t0 = std::chrono::steady_clock::now();
  CommandRun r = run_shell_command("sleep 300", dir.path(), remote::Shell::Sh, 60s, kCap, "/o",
                                   false, [&](uint32_t p) { pid = p; });
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  const ExecOut& out = std::get<ExecOut>(r);
  // The wait loop finds this death through poll_exit, so it is reported as an ordinary end by
  // signal, 128 + 9 = 137. A stop through kill_child at the timeout would leave no exit code and
  // set timed_out.
  EXPECT_EQ(out.exit, 128 + SIGKILL);
  EXPECT_FALSE(out.timed_out);
}

// The forked child was not started through spawn_shell and so was never entered in the job table.
// A pid outside that table must be left alone, even when it is a child of this process.
TEST(KillProcessTree, NeverSignalsAProcessItDidNotStart) {
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    pause();
    // _exit leaves without running the exit handlers and static destructors copied from the test
    // process.
    _exit(0);
  }
  kill_process_tree(static_cast<uint32_t>(stranger));
  EXPECT_FALSE(terminate_job_of(static_cast<uint32_t>(stranger)));
  EXPECT_FALSE(in_runner_job(static_cast<uint32_t>(stranger)));
  std::this_thread::sleep_for(50ms);
  // waitpid with WNOHANG returns 0 while the child exists and has not ended; its pid would mean
  // that it died. The 50 ms before give a signal time to take effect.
  EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the stranger was stopped";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

TEST(InRunnerJob, GroupOutlivesItsCommand) {
  TempDir dir;
  pid_t member = 0;
  {
    // The sleep gives up both outputs, so it holds no pipe and the result comes without waiting
    // for the grace time. The 3 seconds keep it alive for the checks below.
    const ExecOut out = run("sleep 3 >/dev/null 2>&1 & echo $!", RunOptions().in(dir.path()));
    member = std::stoi(out.stdout_text);
  }
  // The command ended and was reaped; its background member still runs in
  // the group the runner started.
  EXPECT_TRUE(in_runner_job(static_cast<uint32_t>(member)));
  EXPECT_FALSE(in_runner_job(static_cast<uint32_t>(getpid())));
  kill(member, SIGKILL);
}

// Dropping a live command makes release() hand the process to a detached thread, which waits for
// its end and then reaps it.
TEST(RunningCommand, DroppingLeavesItRunningAndReapsItAfterwards) {
  TempDir dir;
  Spawned spawned = spawn_shell("sleep 0.5", dir.path(), remote::Shell::Sh, kCap, "/o");
  ASSERT_TRUE(std::holds_alternative<RunningCommand>(spawned));
  const pid_t pid = std::get<RunningCommand>(spawned).pid;
  spawned = ExecOut{};  // drops the command
  const auto st = read_proc_stat(pid);
  ASSERT_TRUE(st.has_value());
  EXPECT_NE(st->state, 'Z');
  // Once it ends, nothing is left behind, not even a zombie.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    // A zombie still has a stat entry, so only a missing entry proves that the process was reaped
    // and not merely ended.
    gone = !read_proc_stat(pid).has_value();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

// The marker is set beforehand in capitals with the value 0, so the test shows that the old
// spelling is removed and not just joined by a second entry. The backslash in the output folder
// comes out as a slash in its display form.
TEST(ChildEnvironment, IsCleanedAndMarked) {
  // Copied before ScopedEnv changes the variable, since the pointer from getenv may not stay valid
  // after that.
  const std::string path = getenv("PATH");
  test_support::ScopedEnv env({{"ORVO_CONFIG_DIR", "/private"},
                               {"SOME_ACCESS_TOKEN", "t0ken"},
                               {"NODEFAULTCURRENTDIRECTORYINEXEPATH", "0"},
                               {"PLAIN_VALUE", "kept"},
                               {"PATH", "rel/bin:" + path + ":."}});
  const ExecOut out = run("env", RunOptions().out_to("/srv/run\\out"));
  std::map<std::string, std::string> seen;
  std::istringstream in(out.stdout_text);
  // Splitting at the first "=" keeps any later ones in the value. Lines without one, such as the
  // rest of a value that spans lines, are skipped.
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      seen[line.substr(0, eq)] = line.substr(eq + 1);
  EXPECT_FALSE(seen.contains("ORVO_CONFIG_DIR"));
  EXPECT_FALSE(seen.contains("SOME_ACCESS_TOKEN"));
  EXPECT_FALSE(seen.contains("NODEFAULTCURRENTDIRECTORYINEXEPATH"));
  EXPECT_EQ(seen["NoDefaultCurrentDirectoryInExePath"], "1");
  EXPECT_EQ(seen["PLAIN_VALUE"], "kept");
  EXPECT_EQ(seen["ORVO_OUT"], "/srv/run/out");
  // The expected value is cleaned as well, because the PATH of the machine running the test may
  // itself hold relative entries.
  EXPECT_EQ(seen["PATH"], clean_path_value(path, PathStyle::Posix));
}

// Exits 0 when a command whose output no thread can read is stopped and
// reported as not started, with nothing left running, and when the next
// command, with one thread to be had, runs on the shared reader.
[[noreturn]] void command_with_no_reader() {
  child_check(testing_support::take_own_account(), "no account of its own");
  TempDir dir;
  // The command itself is the one process the limit allows.
  child_check(testing_support::allow_threads(1), "no limit");
  // exec replaces the shell with sleep, so the command never needs a second process, which the
  // limit would refuse.
  Spawned spawned = spawn_shell("exec sleep 60", dir.path(), remote::Shell::Sh, kCap, "/o");
  child_check(std::holds_alternative<ExecOut>(spawned), "a command started with no reader");
  const ExecOut& failed = std::get<ExecOut>(spawned);
  child_check(failed.exit == 127, "exit " + std::to_string(failed.exit.value_or(-1)));
  child_check(
      failed.stderr_text ==
          "명령을 시작하지 못했습니다: 출력 읽기: 새 스레드를 시작하지 못했습니다: Resource "
          "temporarily unavailable",
      failed.stderr_text);
  // spawn_shell kills the command when a reader cannot start, and dropping its RunningCommand on
  // return reaps it, so not even a zombie may remain here.
  const auto children = child_proc_stats();
  child_check(children && children->empty(), "a child was left behind");

  // The command and the shared reader.
  child_check(testing_support::allow_threads(2), "the limit did not go up");
  const ExecOut ran = run("echo read", RunOptions().in(dir.path()));
  child_check(ran.exit == 0 && ran.stdout_text == "read\n", ran.stdout_text + ran.stderr_text);
  // Ends the process at once with the code the death test expects, without exit handlers or static
  // destructors.
  std::_Exit(0);
}

TEST(SpawnShellDeathTest, ACommandWhoseOutputNoThreadCanReadIsStoppedAndReported) {
  // The child starts afresh: a reader started before the fork would be
  // missing in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The account and the limit are changed in the child process only, so the other tests keep their
  // threads.
  EXPECT_EXIT(command_with_no_reader(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo::os
