#include "os/jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/proc.h"
#include "os/program.h"

namespace orvo::os {
namespace {

// Ended or never to run again: gone, or a zombie.
bool finished(pid_t pid) {
  for (int i = 0; i < 3000; ++i) {
    const auto st = read_proc_stat(pid);
    if (!st || st->state == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string read_all(int fd) {
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  return text;
}

// Exits 0 when a write of the runner past the limit failed and one of its
// children was killed by the signal.
[[noreturn]] void write_past_the_limit(const std::string& file) {
  become_runner_process();
  const rlimit no_core{0, 0}, size{4096, 4096};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::setrlimit(RLIMIT_FSIZE, &size);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string big(8192, 'x');
  const ssize_t n = ::write(fd, big.data(), big.size());
  const ssize_t more = ::write(fd, big.data(), big.size());
  if (n != 4096 || more != -1 || errno != EFBIG) std::_Exit(1);
  auto child = run(Program{.path = "/bin/sh", .args = {"-c", "head -c 8192 /dev/zero > " + file}});
  std::_Exit(child && child->exit_code == 128 + SIGXFSZ ? 0 : 2);
}

// Exits 0 when both processes a finished command left were stopped.
[[noreturn]] void stop_what_a_command_left() {
  if (!become_runner_process()) std::_Exit(1);
  auto child = start(Program{.path = "/bin/sh",
                             .args = {"-c",
                                      "sleep 600 >/dev/null 2>&1 & echo $!;"
                                      "setsid sh -c 'sleep 600 >/dev/null 2>&1 & echo $!'"},
                             .err = Stream::Null});
  if (!child) std::_Exit(2);
  const auto stat = read_proc_stat(child->pid);
  register_job(child->pid, stat ? stat->start_time : 0);
  std::istringstream out(read_all(child->out.get()));
  const pid_t command = child->pid;
  close_job(command, [command] { waitpid(command, nullptr, 0); });
  std::vector<pid_t> left;
  for (pid_t pid; out >> pid;) left.push_back(pid);
  if (left.size() != 2) std::_Exit(3);
  for (pid_t pid : left) {
    const auto st = read_proc_stat(pid);
    if (!st || st->state == 'Z') std::_Exit(4);  // they run on after the command
  }
  if (stop_leftovers() < 2) std::_Exit(5);
  for (pid_t pid : left)
    if (!finished(pid)) std::_Exit(6);
  std::_Exit(0);
}

// Exits 0 when an orphan that came back to us and ended was reaped, and a
// child we started ourselves that ended was left to its owner's wait.
[[noreturn]] void reap_only_what_came_back() {
  if (!become_runner_process()) std::_Exit(1);
  auto shell = start(Program{.path = "/bin/sh",
                             .args = {"-c", "sleep 600 >/dev/null 2>&1 & echo $!"},
                             .err = Stream::Null});
  if (!shell) std::_Exit(2);
  std::istringstream out(read_all(shell->out.get()));
  pid_t orphan = 0;
  if (!(out >> orphan)) std::_Exit(3);
  waitpid(shell->pid, nullptr, 0);
  // Its parent is gone: the sleep is our child now, one we did not start.
  const auto back = read_proc_stat(orphan);
  if (!back || back->ppid != getpid()) std::_Exit(4);
  auto own = start(Program{
      .path = "/bin/sh", .args = {"-c", "exit 7"}, .out = Stream::Null, .err = Stream::Null});
  if (!own) std::_Exit(5);
  kill(orphan, SIGKILL);
  if (!finished(orphan) || !finished(own->pid)) std::_Exit(6);
  reap_orphans();
  if (const auto st = read_proc_stat(orphan); st && st->start_time == back->start_time)
    std::_Exit(7);  // still there, unreaped
  int status = 0;
  if (waitpid(own->pid, &status, 0) != own->pid) std::_Exit(8);
  std::_Exit(WIFEXITED(status) && WEXITSTATUS(status) == 7 ? 0 : 9);
}

// A file-size limit makes writes of the runner fail like a full disk; its
// children still get the signal's default.
TEST(RunnerProcessDeathTest, AWritePastTheFileSizeLimitFailsInsteadOfKilling) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = ::testing::TempDir() + "/orvo_fsize_" + std::to_string(getpid());
  EXPECT_EXIT(write_past_the_limit(file), ::testing::ExitedWithCode(0), "");
  ::unlink(file.c_str());
}

// What a finished command left running (`cmd &`, and a setsid whose parent
// ended) is stopped at the end, also what left the command's group.
TEST(RunnerProcessDeathTest, LeftoversOfAFinishedCommandAreStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_what_a_command_left(), ::testing::ExitedWithCode(0), "");
}

// The look for ended orphans takes only children we did not start.
TEST(RunnerProcessDeathTest, ReapsAnOrphanThatCameBackButNotOurOwnChild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reap_only_what_came_back(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvo::os
