#include "os/contained_run.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
// and writes its id to `pid_file` before the script goes on: the id /proc
// shows, which a process-id namespace of its own does not change.
std::string start_daemon(const std::string& pid_file) {
  return "( setsid sh -c 'read -r pid rest < /proc/self/stat; echo $pid > \"$0.tmp\"; "
         "mv \"$0.tmp\" \"$0\"; exec sleep 7777' '" +
         pid_file + "' & ); while [ ! -e '" + pid_file + "' ]; do sleep 0.01; done; ";
}

// How a run ended, as one line.
std::string outcome(const std::expected<ContainedRun, int>& r) {
  if (!r) return std::string("error: ") + std::strerror(r.error());
  return "code " + std::to_string(r->exit_code) + (r->timed_out ? " timed out" : "") +
         (r->own_namespace ? " in a namespace: " : " among ours: ") + r->out;
}

// The ways a program is kept: as this system allows, and as where the
// system refuses every new namespace (a child of the test under a filter
// that refuses them, as a container's filter may).
enum class Way { AsAllowed, NamespacesRefused };

std::string run_way(Way way, const std::string& script, const ContainedBounds& b) {
  if (way == Way::AsAllowed) return outcome(run_script(script, b));
  return testing_support::in_child([&] {
    sock_filter refuse_unshare[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{std::size(refuse_unshare), refuse_unshare};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
      return std::string("no filter: ") + std::strerror(errno);
    return outcome(run_script(script, b));
  });
}

// Whether this system lets this user make a process-id namespace, asked
// apart from the code under test.
bool namespaces_allowed() {
  return testing_support::in_child([] {
           return ::unshare(CLONE_NEWPID) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0
                      ? "yes"
                      : "no";
         }) == "yes";
}

// Where a run in that way keeps the program, as outcome() says it.
std::string kept(Way way) {
  static const bool allowed = namespaces_allowed();
  return way == Way::AsAllowed && allowed ? " in a namespace: " : " among ours: ";
}

constexpr Way kWays[] = {Way::AsAllowed, Way::NamespacesRefused};

std::string name_of(Way way) {
  return way == Way::AsAllowed ? "as allowed" : "namespaces refused";
}

TEST(ContainedRun, WhatTheProgramStartedIsStoppedBeforeTheAnswer) {
  const struct {
    const char* name;
    const char* then;
    const char* code;
    const char* out;
  } cases[] = {
      {"accepted", "echo orvo 9.9.9", "code 0", "orvo 9.9.9\n"},
      {"refused", "echo garbage; exit 1", "code 1", "garbage\n"},
  };
  for (const Way way : kWays) {
    for (const auto& c : cases) {
      TempDir dir;
      EXPECT_EQ(run_way(way, start_daemon(dir.file("daemon.pid")) + c.then, bounds(60s)),
                c.code + kept(way) + c.out)
          << c.name << ", " << name_of(way);
      const auto daemon = pids_in(dir.file("daemon.pid"));
      ASSERT_EQ(daemon.size(), 1u) << c.name;
      EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << c.name << ", " << name_of(way);
    }
  }
}

TEST(ContainedRun, AtTheLimitEverythingIsStopped) {
  const struct {
    const char* name;
    const char* then;
    std::chrono::milliseconds stop_grace;
  } cases[] = {
      {"hangs", "exec sleep 7777", 10s},
      // Its keeper stopped (where the program can reach it): the caller
      // stops it with everything below it.
      {"stops its keeper", "kill -STOP $PPID; exec sleep 7777", 100ms},
  };
  for (const Way way : kWays) {
    for (const auto& c : cases) {
      // The limit grows until the daemon was up before it passed.
      for (auto limit = 100ms;; limit *= 2) {
        TempDir dir;
        ContainedBounds b = bounds(limit);
        b.stop_grace = c.stop_grace;
        EXPECT_EQ(run_way(way, start_daemon(dir.file("daemon.pid")) + c.then, b),
                  "code 137 timed out" + kept(way))
            << c.name << ", " << name_of(way);
        const auto daemon = pids_in(dir.file("daemon.pid"));
        if (daemon.empty()) continue;
        EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << c.name << ", " << name_of(way);
        break;
      }
    }
  }
}

TEST(ContainedRun, AProgramThatKillsItsKeeperLeavesNothingBehind) {
  for (const Way way : kWays) {
    TempDir dir;
    const std::string answer =
        run_way(way, start_daemon(dir.file("daemon.pid")) + "kill -KILL $PPID; echo orvo 9.9.9",
                bounds(60s));
    // In a namespace of its own the kill does not reach; among ours the run
    // has no answer.
    EXPECT_EQ(answer, kept(way) == " in a namespace: "
                          ? "code 0 in a namespace: orvo 9.9.9\n"
                          : std::string("error: ") + std::strerror(ECHILD))
        << name_of(way);
    const auto daemon = pids_in(dir.file("daemon.pid"));
    ASSERT_EQ(daemon.size(), 1u) << name_of(way);
    EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << name_of(way);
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
      "read -r pid rest < /proc/self/stat; ls /proc/$pid/fd; "
      "echo \"secret=${ORVO_TEST_SECRET:-none} given=$GIVEN\"; "
      "awk '/^Max processes/ {print \"processes\", $3, $4} "
      "/^Max address space/ {print \"memory\", $4, $5}' /proc/self/limits; "
      "echo \"session $(cut -d' ' -f6,7 /proc/$pid/stat)\"",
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
  for (const Way way : kWays) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const std::string pids = dir.file("pids");
    // Each sleep adds its id to the file, then the next one starts.
    const std::string script =
        "i=0; while [ $i -lt 500 ]; do "
        "sh -c 'read -r p r < /proc/self/stat; echo $p >> \"$0\"; : > \"$0.$1\"; "
        "exec sleep 7778' '" +
        pids + "' $i & while [ ! -e '" + pids + ".'$i ]; do :; done; i=$((i + 1)); done; echo all";
    const std::string report = testing_support::as_ordinary_user(
        [&] {
          ContainedBounds b = bounds(60s);
          b.more_processes = 16;
          const std::string answer = run_way(way, script, b);
          const bool own = way == Way::AsAllowed && namespaces_allowed();
          if (answer.find(own ? " in a namespace: " : " among ours: ") == std::string::npos)
            return "kept elsewhere: " + answer;
          return answer;
        },
        dir.path());
    EXPECT_EQ(report.find("all"), std::string::npos) << "the 500th start was refused";
    EXPECT_EQ(report.find("error"), std::string::npos) << report;
    EXPECT_EQ(report.find("elsewhere"), std::string::npos) << report;
    const auto started = pids_in(pids);
    EXPECT_FALSE(started.empty()) << name_of(way);
    EXPECT_LT(started.size(), 500u) << name_of(way);
    for (const pid_t pid : started) EXPECT_FALSE(runs(pid, "sleep 7778")) << pid;
  }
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
