#include "os/contained_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fd.h"
#include "os/proc.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::TempDir;

const EnvPairs kPath = {{"PATH", "/usr/bin:/bin"}};

ContainedBounds bounds(std::chrono::milliseconds time) {
  return {.time = time, .memory = uint64_t{1} << 30, .more_processes = 64};
}

std::expected<ContainedRun, int> run_script(const std::string& script, const ContainedBounds& b,
                                            const EnvPairs& env = kPath) {
  return run_contained("/bin/sh", {"-c", script}, env, b);
}

// Whether the process runs a command line that holds `marker`: a process
// that ended, or a later one that took its number, does not.
bool runs(pid_t pid, const std::string& marker) {
  std::string line =
      read_small_file("/proc/" + std::to_string(pid) + "/cmdline", 1 << 16).value_or("");
  for (char& c : line)
    if (c == '\0') c = ' ';
  return line.find(marker) != std::string::npos;
}

std::vector<pid_t> pids_in(const std::string& file) {
  std::vector<pid_t> out;
  std::ifstream in(file);
  for (pid_t pid; in >> pid;) out.push_back(pid);
  return out;
}

// A daemon as a release might start one: setsid after a double fork, so
// that it is no longer below the program. It keeps standard output open,
// and writes its id to `pid_file` before the script goes on.
std::string start_daemon(const std::string& pid_file) {
  return "( setsid sh -c 'echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep 7777' '" +
         pid_file + "' & ); while [ ! -e '" + pid_file + "' ]; do sleep 0.01; done; ";
}

TEST(ContainedRun, WhatTheProgramStartedIsStoppedBeforeTheAnswer) {
  const struct {
    const char* name;
    const char* then;
    int code;
    const char* out;
  } cases[] = {
      {"accepted", "echo orvo 9.9.9", 0, "orvo 9.9.9\n"},
      {"refused", "echo garbage; exit 1", 1, "garbage\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto r = run_script(start_daemon(dir.file("daemon.pid")) + c.then, bounds(60s));
    ASSERT_TRUE(r.has_value()) << c.name << ": " << std::strerror(r.error());
    EXPECT_EQ(r->exit_code, c.code) << c.name;
    EXPECT_EQ(r->out, c.out) << c.name;
    EXPECT_FALSE(r->timed_out) << c.name;
    const auto daemon = pids_in(dir.file("daemon.pid"));
    ASSERT_EQ(daemon.size(), 1u) << c.name;
    EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << c.name;
  }
}

TEST(ContainedRun, AtTheLimitEverythingIsStopped) {
  const struct {
    const char* name;
    const char* then;
    std::chrono::milliseconds stop_grace;
  } cases[] = {
      {"hangs", "exec sleep 7777", 10s},
      // The keeper itself stopped: the caller stops it with its whole tree.
      {"stops its keeper", "kill -STOP $PPID; exec sleep 7777", 100ms},
  };
  for (const auto& c : cases) {
    // The limit grows until the daemon was up before it passed.
    for (auto limit = 100ms;; limit *= 2) {
      TempDir dir;
      ContainedBounds b = bounds(limit);
      b.stop_grace = c.stop_grace;
      const auto r = run_script(start_daemon(dir.file("daemon.pid")) + c.then, b);
      ASSERT_TRUE(r.has_value()) << c.name << ": " << std::strerror(r.error());
      EXPECT_TRUE(r->timed_out) << c.name;
      EXPECT_EQ(r->exit_code, 128 + SIGKILL) << c.name;
      const auto daemon = pids_in(dir.file("daemon.pid"));
      if (daemon.empty()) continue;
      EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << c.name;
      break;
    }
  }
}

TEST(ContainedRun, AProgramThatKeepsMovingAwayIsCaughtToo) {
  TempDir dir;
  // Each hop starts the next in a session of its own and ends: the live one
  // is always a new process that came back to the keeper. Every hop holds
  // the pipe "hop.alive" open for writing while it lives.
  const std::string hop =
      dir.write_program("hop",
                        "#!/bin/sh\nexec 3>\"$0.alive\"\necho $$ >> \"$0.pids\"\n"
                        "[ \"$1\" -lt 5000 ] && setsid \"$0\" $(($1 + 1)) &\n");
  ASSERT_EQ(::mkfifo((hop + ".alive").c_str(), 0600), 0);
  const fdio::Fd alive(::open((hop + ".alive").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(alive.valid());
  const auto r = run_script("'" + hop + "' 1; echo started", bounds(60s));
  ASSERT_TRUE(r.has_value()) << std::strerror(r.error());
  EXPECT_EQ(r->out, "started\n");
  EXPECT_FALSE(pids_in(hop + ".pids").empty());
  // The end of the pipe: no hop holds it any more.
  char byte;
  EXPECT_EQ(::read(alive.get(), &byte, 1), 0) << std::strerror(errno);
}

TEST(ContainedRun, GetsOnlyTheEnvironmentGivenAndNoOtherDescriptor) {
  testing_support::ScopedEnv secret{{{"ORVO_TEST_SECRET", "hunter2"}}};
  // A descriptor of ours that is not even close-on-exec.
  const int open_fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(open_fd, 3);
  ContainedBounds b = bounds(60s);
  b.memory = 512u << 20;
  const auto r = run_script(
      "ls /proc/$$/fd; echo \"secret=${ORVO_TEST_SECRET:-none} given=$GIVEN\"; "
      "awk '/^Max processes/ {print \"processes\", $3, $4} "
      "/^Max address space/ {print \"memory\", $4, $5}' /proc/self/limits; "
      "echo \"session $(cut -d' ' -f6,7 /proc/$$/stat)\"",
      b, {{"PATH", "/usr/bin:/bin"}, {"GIVEN", "yes"}});
  ::close(open_fd);
  ASSERT_TRUE(r.has_value()) << std::strerror(r.error());
  std::vector<std::string> lines;
  std::istringstream in(r->out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << r->out;
  EXPECT_EQ(lines[0] + lines[1] + lines[2], "012") << "descriptors 0-2 only";
  EXPECT_EQ(lines[3], "secret=none given=yes");
  EXPECT_TRUE(lines[4].starts_with("processes ")) << lines[4];
  EXPECT_EQ(lines[4].find("unlimited"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5], "memory 536870912 536870912");
  // A session of its own, with no controlling terminal.
  EXPECT_NE(lines[6], "session " + std::to_string(::getsid(0)) + " 0");
  EXPECT_TRUE(lines[6].ends_with(" 0")) << lines[6];
}

TEST(ContainedRun, AnOrdinaryUserMayStartOnlySoManyProcesses) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const std::string pids = dir.file("pids");
  const std::string report = testing_support::as_ordinary_user(
      [&] {
        ContainedBounds b = bounds(60s);
        b.more_processes = 16;
        const auto r = run_script("i=0; while [ $i -lt 500 ]; do sleep 7778 & echo $! >> '" + pids +
                                      "'; i=$((i + 1)); done; echo all",
                                  b);
        if (!r) return std::string("failed: ") + std::strerror(r.error());
        return r->out;
      },
      dir.path());
  EXPECT_EQ(report.find("all"), std::string::npos) << "the 500th start was refused";
  EXPECT_EQ(report.find("failed"), std::string::npos) << report;
  const auto started = pids_in(pids);
  EXPECT_FALSE(started.empty());
  EXPECT_LT(started.size(), 500u);
  for (const pid_t pid : started) EXPECT_FALSE(runs(pid, "sleep 7778")) << pid;
}

TEST(ContainedRun, ACallerThatGoesAwayTakesEverythingWithIt) {
  TempDir dir;
  const std::string pid_file = dir.file("daemon.pid");
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    (void)run_script(start_daemon(pid_file) + "exec sleep 7777", bounds(3600s));
    ::_exit(0);
  }
  // Waits for states, each for at most a minute.
  const auto wait_for = [](const auto& state) {
    for (int i = 0; i < 6000 && !state(); ++i) ::usleep(10000);
    return state();
  };
  const bool daemon_up = wait_for([&] { return fs::exists(pid_file); });
  ::kill(caller, SIGKILL);
  ASSERT_EQ(::waitpid(caller, nullptr, 0), caller);
  ASSERT_TRUE(daemon_up);
  const pid_t daemon = pids_in(pid_file).at(0);
  EXPECT_TRUE(wait_for([&] { return !runs(daemon, "sleep 7777"); }));
  if (runs(daemon, "sleep 7777")) ::kill(daemon, SIGKILL);
}

TEST(ContainedRun, ACallerWithoutStandardStreamsStillHearsTheAnswer) {
  const std::string heard = testing_support::in_child([] {
    // The run's own pipes then take the numbers 0 to 2.
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    const auto r = run_script("echo orvo 9.9.9", bounds(60s));
    return r ? r->out : std::string(std::strerror(r.error()));
  });
  EXPECT_EQ(heard, "orvo 9.9.9\n");
}

TEST(ContainedRun, AProgramThatCannotStartIsTheSystemsReason) {
  TempDir dir;
  const std::string not_runnable = dir.write_program("garbage", std::string(64, '\0'));
  const auto r = run_contained(not_runnable, {}, kPath, bounds(60s));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ENOEXEC);
  const auto missing = run_contained(dir.file("missing"), {}, kPath, bounds(60s));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace orvo::os
