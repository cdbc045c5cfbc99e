#include "os/contained_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "os/jobs.h"
#include "os/proc.h"
#include "os/small_file.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"
#include "testing/refusals.h"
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

std::expected<ContainedRun, ContainedFailure> run_script(const std::string& script,
                                                         const ContainedBounds& b,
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
// that it is no longer below the program (setsid where it may: among our
// processes it may not). It keeps standard output open, and writes its id
// to `pid_file` before the script goes on: the id /proc shows, which a
// process-id namespace of its own does not change.
std::string start_daemon(const std::string& pid_file) {
  return "if setsid true 2>/dev/null; then s=setsid; else s=; fi; "
         "( $s sh -c 'read -r pid rest < /proc/self/stat; echo $pid > \"$0.tmp\"; "
         "mv \"$0.tmp\" \"$0\"; exec sleep 7777' '" +
         pid_file + "' & ); while [ ! -e '" + pid_file + "' ]; do sleep 0.01; done; ";
}

// How a run ended, as one line.
std::string outcome(const std::expected<ContainedRun, ContainedFailure>& r) {
  if (!r) {
    const char* steps[] = {"start", "filter", "keeper"};
    return std::string("error: ") + steps[r.error().kind] + ": " + std::strerror(r.error().error);
  }
  return "code " + std::to_string(r->exit_code) + (r->timed_out ? " timed out" : "") +
         (r->own_namespace ? " in a namespace: " : " among ours: ") + r->out;
}

// The ways a program is kept: as this system allows, and as where the
// system refuses every new namespace (under a filter that refuses them, as
// a container's filter may).
enum class Way { AsAllowed, NamespacesRefused };

// Runs `fn` in a child of a child of this test that way: the child in
// between takes in (and reaps) whatever loses its parent below it, as the
// system's first process would, so that nothing comes back to this test.
std::string in_way(Way way, const std::function<std::string()>& fn) {
  return testing_support::in_child([&] {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const std::string out = testing_support::in_child([&] {
      if (way == Way::NamespacesRefused) {
        if (std::string refused = testing_support::refuse_namespaces(); !refused.empty())
          return refused;
      }
      return fn();
    });
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return out;
  });
}

std::string run_way(Way way, const std::string& script, const ContainedBounds& b) {
  return in_way(way, [&] { return outcome(run_script(script, b)); });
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
      // It cannot reach its keeper (out of the namespace's sight, or out of
      // its reach), which stops it at the limit all the same.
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
    // The kill does not reach: the keeper is out of the namespace's sight,
    // or out of the program's reach.
    EXPECT_EQ(answer, "code 0" + kept(way) + "orvo 9.9.9\n") << name_of(way);
    const auto daemon = pids_in(dir.file("daemon.pid"));
    ASSERT_EQ(daemon.size(), 1u) << name_of(way);
    EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << name_of(way);
  }
}

// Waits for a state, for at most a minute.
bool wait_until(const std::function<bool()>& state) {
  for (int i = 0; i < 6000 && !state(); ++i) ::usleep(10000);
  return state();
}

// A script line that goes on once the file exists.
std::string await_file(const std::string& file) {
  return "while [ ! -e '" + file + "' ]; do sleep 0.01; done; ";
}

void touch(const std::string& file) {
  std::ofstream{file};
}

// A command that leaves a process running, as `npm run dev &` does, and
// ends: the id of that process.
pid_t leave_background(const std::string& sleep_seconds) {
  const auto r = run(
      {.path = "/bin/sh", .args = {"-c", "sleep " + sleep_seconds + " >/dev/null 2>&1 & echo $!"}});
  pid_t pid = -1;
  if (r) std::istringstream(r->out) >> pid;
  return pid;
}

// Kills a process that is no child of ours and waits until it has ended:
// gone, or a zombie of whatever took it in.
void stop_and_wait(pid_t pid) {
  ::kill(pid, SIGKILL);
  wait_until([&] {
    const auto st = read_proc_stat(pid);
    return !st || st->state == 'Z';
  });
}

TEST(ContainedRun, ACommandsBackgroundProcessOutlivesTheCheck) {
  for (const Way way : kWays) {
    // The background process comes back to the runner (a subreaper), or
    // goes to the system, as the chat's does.
    for (const bool runner : {false, true}) {
      TempDir dir;
      const std::string daemon_file = dir.file("daemon.pid");
      const std::string report = in_way(way, [&] {
        if (runner) become_runner_process();
        const pid_t before = leave_background("7779");
        std::string answer;
        std::thread check([&] {
          answer = outcome(run_script(start_daemon(daemon_file) + await_file(dir.file("go")) +
                                          "kill -KILL $PPID; echo orvo 9.9.9",
                                      bounds(60s)));
        });
        wait_until([&] { return fs::exists(daemon_file); });
        const pid_t during = leave_background("7780");
        touch(dir.file("go"));
        check.join();
        const std::string out = answer +
                                "before: " + (runs(before, "sleep 7779") ? "runs" : "gone") +
                                ", during: " + (runs(during, "sleep 7780") ? "runs" : "gone");
        stop_and_wait(before);
        stop_and_wait(during);
        return out;
      });
      EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\nbefore: runs, during: runs")
          << name_of(way) << (runner ? ", runner" : "");
      const auto daemon = pids_in(daemon_file);
      ASSERT_EQ(daemon.size(), 1u) << name_of(way);
      EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << name_of(way);
    }
  }
}

TEST(ContainedRun, CommandsStartedDuringChecksAreNeverSignalled) {
  constexpr int kChecks = 10;
  for (const Way way : kWays) {
    TempDir dir;
    const std::string answered = "code 0" + kept(way) + "orvo 9.9.9\n";
    const std::string report = in_way(way, [&] {
      std::atomic<bool> checking = true;
      int as_asked = 0;
      std::thread checks([&] {
        for (int i = 0; i < kChecks; ++i) {
          const std::string script = start_daemon(dir.file(std::to_string(i) + ".pid")) +
                                     "kill -KILL $PPID; echo orvo 9.9.9";
          if (outcome(run_script(script, bounds(60s))) == answered) ++as_asked;
        }
        checking = false;
      });
      // Several at once: a start is then always under way.
      std::atomic<int> commands = 0;
      std::mutex mu;
      std::string ended_otherwise;
      std::vector<std::thread> starters;
      for (int t = 0; t < 4; ++t) {
        starters.emplace_back([&] {
          // Slow to take note of what it started, on a busy machine.
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
          while (checking) {
            const auto r = run({.path = "/bin/true"});
            ++commands;
            if (r && r->exit_code == 0) continue;
            std::lock_guard lock(mu);
            ended_otherwise += " " + (r ? std::to_string(r->exit_code) : std::string("no run"));
          }
        });
      }
      for (std::thread& t : starters) t.join();
      checks.join();
      return std::to_string(as_asked) + " answered" + (commands == 0 ? ", no command ran" : "") +
             ", ended otherwise:" + ended_otherwise;
    });
    EXPECT_EQ(report, std::to_string(kChecks) + " answered, ended otherwise:") << name_of(way);
    for (int i = 0; i < kChecks; ++i) {
      const auto daemon = pids_in(dir.file(std::to_string(i) + ".pid"));
      ASSERT_EQ(daemon.size(), 1u) << name_of(way);
      EXPECT_FALSE(runs(daemon[0], "sleep 7777")) << name_of(way);
    }
  }
}

TEST(ContainedRun, WhatLosesItsParentDuringTheCheckIsNotLeftToUs) {
  for (const Way way : kWays) {
    TempDir dir;
    const std::string report = in_way(way, [&] {
      // A command that leaves a process running and ends when told.
      auto command = start({.path = "/bin/sh",
                            .args = {"-c", "sleep 7781 >/dev/null 2>&1 & echo $!; read x"},
                            .in = Stream::Pipe,
                            .err = Stream::Null});
      if (!command) return std::string("no command");
      char buf[64] = {};
      const ssize_t got = ::read(command->out.get(), buf, sizeof buf - 1);
      const pid_t background = got > 0 ? std::atoi(buf) : -1;
      std::string answer;
      std::thread check([&] {
        answer = outcome(run_script(
            start_daemon(dir.file("daemon.pid")) + await_file(dir.file("go")) + "echo orvo 9.9.9",
            bounds(60s)));
      });
      wait_until([&] { return fs::exists(dir.file("daemon.pid")); });
      // The command ends during the check: its process loses its parent.
      command->in.reset();
      (void)reap(command->pid);
      touch(dir.file("go"));
      check.join();
      stop_and_wait(background);
      const auto st = read_proc_stat(background);
      return answer + (st && st->ppid == ::getpid() ? "a zombie of ours" : "none of ours");
    });
    EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\nnone of ours") << name_of(way);
  }
}

TEST(ContainedRun, AKeeperReachedFromOutside) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {
      // Stopped: we stop it at the limit with everything below it.
      {"stopped", SIGSTOP},
      // Ended (by another process of the user's, which a program may reach
      // as it reaches the user's files): the run fails, and what it kept
      // ends with it, with the namespace or with the keeper's group.
      {"killed", SIGKILL},
  };
  for (const Way way : kWays) {
    for (const auto& c : cases) {
      TempDir dir;
      const std::string report = in_way(way, [&] {
        std::string answer;
        std::thread check([&] {
          ContainedBounds b = bounds(c.signal == SIGSTOP ? 2s : 60s);
          b.stop_grace = 100ms;
          answer = outcome(run_script(start_daemon(dir.file("daemon.pid")) +
                                          "read -r pid rest < /proc/self/stat; echo $pid > '" +
                                          dir.file("program.pid") + "'; exec sleep 7777",
                                      b));
        });
        wait_until([&] { return fs::exists(dir.file("program.pid")); });
        // Our one child is the keeper.
        const auto children = child_proc_stats();
        if (!children || children->size() != 1) return std::string("not one child");
        ::kill(children->front().pid, c.signal);
        check.join();
        std::string left;
        for (const std::string name : {"daemon", "program"}) {
          const pid_t pid = pids_in(dir.file(name + ".pid")).at(0);
          if (wait_until([&] { return !runs(pid, "sleep 7777"); })) continue;
          left += " " + name;
          stop_and_wait(pid);
        }
        return answer + "; left running:" + left;
      });
      EXPECT_EQ(report, c.signal == SIGSTOP ? "code 137 timed out" + kept(way) + "; left running:"
                                            : std::string("error: keeper: ") +
                                                  std::strerror(ECHILD) + "; left running:")
          << c.name << ", " << name_of(way);
    }
  }
}

TEST(ContainedRun, WithoutNamespacesOrFiltersTheProgramIsNotRun) {
  TempDir dir;
  const std::string report = testing_support::in_child([&] {
    if (std::string refused = testing_support::refuse_namespaces(true); !refused.empty())
      return refused;
    return outcome(run_script(": > '" + dir.file("ran") + "'; echo orvo 9.9.9", bounds(60s)));
  });
  EXPECT_EQ(report, std::string("error: filter: ") + std::strerror(EPERM));
  EXPECT_FALSE(fs::exists(dir.file("ran")));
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
  ASSERT_TRUE(r.has_value()) << outcome(r);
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
  ASSERT_TRUE(r.has_value()) << outcome(r);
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

// The processes of a user that run a command line holding `marker`.
int running_as(uid_t uid, const std::string& marker) {
  int count = 0;
  for (const ProcStat& st : all_proc_stats()) {
    struct stat owner {};
    if (::stat(("/proc/" + std::to_string(st.pid)).c_str(), &owner) == 0 && owner.st_uid == uid &&
        runs(st.pid, marker))
      ++count;
  }
  return count;
}

TEST(ContainedRun, TheProcessLimitIsTheProgramsOwn) {
  // A user no other process runs as: nothing else counts against the limit.
  const uid_t user = 100000 + static_cast<uid_t>(::getpid());
  const struct {
    int more;
    std::string code;
    std::string out;
  } cases[] = {
      // With its first process, 64 of its own.
      {63, "code 0", "started\n"},
      // The 65th start fails, and the shell ends with it.
      {64, "code 2", ""},
  };
  for (const Way way : kWays) {
    for (const auto& c : cases) {
      TempDir dir;
      fs::permissions(dir.path(), fs::perms::all);
      const std::string script = "i=0; while [ $i -lt " + std::to_string(c.more) +
                                 " ]; do sleep 7782 & i=$((i + 1)); done; echo started";
      // Where the run keeps the program, as this user may have it, then its outcome.
      const std::string report = testing_support::as_user(
          user,
          [&] {
            const bool own = way == Way::AsAllowed && namespaces_allowed();
            return std::string(own ? " in a namespace: " : " among ours: ") + "|" +
                   run_way(way, script, bounds(60s));
          },
          dir.path());
      const size_t bar = report.find('|');
      ASSERT_NE(bar, std::string::npos) << report;
      EXPECT_EQ(report.substr(bar + 1), c.code + report.substr(0, bar) + c.out)
          << c.more << ", " << name_of(way);
      EXPECT_EQ(running_as(user, "sleep 7782"), 0) << c.more << ", " << name_of(way);
    }
  }
}

TEST(ContainedRun, ACallerThatGoesAwayTakesEverythingWithIt) {
  const struct {
    const char* name;
    const char* first;
  } cases[] = {
      {"runs on", ":"},
      {"stops its keeper", "kill -STOP $PPID"},
  };
  for (const Way way : kWays) {
    for (const auto& c : cases) {
      TempDir dir;
      const std::string pid_file = dir.file("daemon.pid");
      const pid_t caller = ::fork();
      ASSERT_GE(caller, 0);
      if (caller == 0) {
        if (way == Way::NamespacesRefused && !testing_support::refuse_namespaces().empty())
          ::_exit(1);
        (void)run_script(
            start_daemon(pid_file) + c.first + "; : > '" + dir.file("ready") + "'; exec sleep 7777",
            bounds(3600s));
        ::_exit(0);
      }
      const bool ready = wait_until([&] { return fs::exists(dir.file("ready")); });
      ::kill(caller, SIGKILL);
      ASSERT_EQ(::waitpid(caller, nullptr, 0), caller);
      ASSERT_TRUE(ready) << c.name << ", " << name_of(way);
      const pid_t daemon = pids_in(pid_file).at(0);
      EXPECT_TRUE(wait_until([&] { return !runs(daemon, "sleep 7777"); }))
          << c.name << ", " << name_of(way);
      if (runs(daemon, "sleep 7777")) ::kill(daemon, SIGKILL);
    }
  }
}

TEST(ContainedRun, ACallerWithoutStandardStreamsStillHearsTheAnswer) {
  const std::string heard = testing_support::in_child([] {
    // The run's own pipes then take the numbers 0 to 2.
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    const auto r = run_script("echo orvo 9.9.9", bounds(60s));
    return r ? r->out : outcome(r);
  });
  EXPECT_EQ(heard, "orvo 9.9.9\n");
}

TEST(ContainedRun, AProgramThatCannotStartIsTheSystemsReason) {
  TempDir dir;
  const std::string not_runnable = dir.write_program("garbage", std::string(64, '\0'));
  EXPECT_EQ(outcome(run_contained(not_runnable, {}, kPath, bounds(60s))),
            std::string("error: start: ") + std::strerror(ENOEXEC));
  EXPECT_EQ(outcome(run_contained(dir.file("missing"), {}, kPath, bounds(60s))),
            std::string("error: start: ") + std::strerror(ENOENT));
}

// A writable cgroup2 hierarchy where we may make groups (as root), or empty.
std::string writable_cgroup2() {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string dev, dir, type, rest;
       mounts >> dev >> dir >> type && std::getline(mounts, rest);) {
    if (type == "cgroup2" && rest.find(" rw") == 0 && ::access(dir.c_str(), W_OK) == 0 &&
        fs::exists(dir + "/cgroup.procs"))
      return dir;
  }
  return "";
}

// The keeper must be out of the program's reach in every way, not only by
// signal calls: where a cgroup hierarchy is writable, a program run as root
// may try to move its keeper into a group of its own and end that group. In
// a namespace of its own that ends the namespace and all in it. Among our
// processes, root without privilege may make no group; and were its keeper
// ended another way, what it started is in the keeper's process group,
// which ends before the keeper is reaped.
TEST(ContainedRun, AKeeperEndedThroughACgroupLeavesNothingBehind) {
  const std::string root = writable_cgroup2();
  if (root.empty() || ::geteuid() != 0) GTEST_SKIP() << "no cgroup2 hierarchy we may change";
  for (const Way way : kWays) {
    TempDir dir;
    const std::string group = root + "/orvo-check-" + std::to_string(::getpid());
    const std::string answer = run_way(
        way,
        start_daemon(dir.file("daemon.pid")) + "g='" + group +
            "'; mkdir \"$g\" && echo $PPID > \"$g/cgroup.procs\" && echo 1 > \"$g/cgroup.kill\"; "
            "echo orvo 9.9.9",
        bounds(60s));
    const auto daemon = pids_in(dir.file("daemon.pid"));
    ASSERT_EQ(daemon.size(), 1u) << name_of(way) << ": " << answer;
    const bool left = !wait_until([&] { return !runs(daemon[0], "sleep 7777"); });
    EXPECT_FALSE(left) << name_of(way) << ": " << answer;
    if (left) stop_and_wait(daemon[0]);
    wait_until([&] { return ::rmdir(group.c_str()) == 0 || errno == ENOENT; });
  }
}

// Runs a check whose program may reach for us in a child, and tells how that
// child (standing for us) fared: stopped, killed, or the check's outcome.
std::string caller_of_check(const std::string& script) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t caller = ::fork();
  if (caller == 0) {
    ::close(pipe_fds[0]);
    const std::string out = outcome(run_script(script, bounds(60s)));
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string fate;
  int status = 0;
  while (::waitpid(caller, &status, WUNTRACED) == caller && WIFSTOPPED(status)) {
    fate += "stopped; ";
    ::kill(caller, SIGCONT);
  }
  if (WIFSIGNALED(status)) fate += "killed; ";
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) fate.append(buf, n);
  ::close(pipe_fds[0]);
  return fate;
}

// The process that runs the check is as far out of the program's reach as
// its keeper: found as the keeper's parent, it can be neither stopped nor
// killed, as root or as an ordinary user.
TEST(ContainedRun, TheProgramCannotReachWhoRunsTheCheck) {
  const struct {
    const char* name;
    const char* signal;
  } cases[] = {{"stopped", "STOP"}, {"killed", "KILL"}};
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      for (const auto& c : cases) {
        TempDir dir;
        // Field 4 of the keeper's stat is its parent: us.
        const std::string script = std::string("set -- $(cat /proc/$PPID/stat); ") +
                                   "[ \"$4\" -gt 1 ] && kill -" + c.signal +
                                   " \"$4\"; echo orvo 9.9.9";
        const std::string report = in_way(way, [&] {
          return ordinary ? testing_support::as_ordinary_user(
                                [&] { return caller_of_check(script); }, dir.path())
                          : caller_of_check(script);
        });
        EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\n")
            << c.name << ", " << name_of(way) << (ordinary ? ", ordinary user" : ", root");
      }
    }
  }
}

// Nor can it read or write our memory (where the session's secrets are),
// or its keeper's, by a call that names us (the filter refuses those, see
// KeeperFilter) or through /proc, which no filter can read a path of: while
// a check runs we may not be traced, the keeper never may, and the program
// has no privilege to trace what may not be, run as root too.
TEST(ContainedRun, TheProgramCannotReachTheMemoryOfWhoRunsTheCheck) {
  const struct {
    const char* name;
    const char* reach;
    bool keeper;  // only among our processes, where its parent is the keeper
  } cases[] = {
      {"our /proc mem", "if (exec 3<\"/proc/$CALLER/mem\") 2>/dev/null; then echo reached; fi; ",
       false},
      {"our /proc mem for writing",
       "if (exec 3<>\"/proc/$CALLER/mem\") 2>/dev/null; then echo reached; fi; ", false},
      {"the keeper's /proc mem for writing",
       "if (exec 3<>\"/proc/$PPID/mem\") 2>/dev/null; then echo reached; fi; ", true},
  };
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      for (const auto& c : cases) {
        if (c.keeper && kept(way) != " among ours: ") continue;
        TempDir dir;
        const auto check = [&] {
          // As a program started by its user is (a change of user made this
          // child one that may not be traced).
          ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
          EnvPairs env = kPath;
          env.push_back({"CALLER", std::to_string(::getpid())});
          return outcome(run_script(std::string(c.reach) + "echo orvo 9.9.9", bounds(60s), env));
        };
        const std::string report = in_way(way, [&] {
          return ordinary ? testing_support::as_ordinary_user(check, dir.path()) : check();
        });
        EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\n")
            << c.name << ", " << name_of(way) << (ordinary ? ", ordinary user" : ", root");
      }
    }
  }
}

// No thread of ours is within its reach either, whatever number names it:
// a thread's id reaches the whole process by kill, and the limits set on a
// thread are its process's.
TEST(ContainedRun, TheProgramCannotReachAnyThreadOfWhoRunsTheCheck) {
  const std::string script =
      "kill -0 \"$THREAD\" 2>/dev/null && echo reached by kill; "
      "prlimit --pid \"$THREAD\" --cpu >/dev/null 2>&1 && echo reached by prlimit; "
      "echo orvo 9.9.9";
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      TempDir dir;
      const auto check = [&] {
        int told[2], hold[2];
        if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
          return std::string("no pipe");
        std::thread other([&] {
          const pid_t tid = ::gettid();
          (void)!::write(told[1], &tid, sizeof tid);
          char byte;
          while (::read(hold[0], &byte, 1) > 0) {
          }
        });
        pid_t tid = 0;
        const bool heard = ::read(told[0], &tid, sizeof tid) == sizeof tid;
        EnvPairs env = kPath;
        env.push_back({"THREAD", std::to_string(tid)});
        const std::string out = heard ? outcome(run_script(script, bounds(60s), env)) : "no thread";
        ::close(hold[1]);
        other.join();
        for (const int fd : {told[0], told[1], hold[0]}) ::close(fd);
        return out;
      };
      const std::string report = in_way(way, [&] {
        return ordinary ? testing_support::as_ordinary_user(check, dir.path()) : check();
      });
      EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\n")
          << name_of(way) << (ordinary ? ", ordinary user" : ", root");
    }
  }
}

// What it started is its own to signal, as a wrapper script ends the helper
// it started in the background once the real program has answered: in a
// namespace of its own it may; among our processes the filter, which cannot
// tell its children from any other process by number, refuses every
// signal, so such a program fails the check there.
TEST(ContainedRun, WithoutANamespaceTheProgramMayNotSignalEvenWhatItStarted) {
  const std::string script =
      "sleep 7791 & helper=$!; kill -0 $helper || exit 9; kill $helper || exit 10; "
      "wait $helper; echo orvo 9.9.9";
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      TempDir dir;
      const auto check = [&] { return outcome(run_script(script, bounds(60s))); };
      const std::string report = in_way(way, [&] {
        return ordinary ? testing_support::as_ordinary_user(check, dir.path()) : check();
      });
      const std::string expected = kept(way) == " in a namespace: "
                                       ? "code 0 in a namespace: orvo 9.9.9\n"
                                       : "code 9 among ours: ";
      EXPECT_EQ(report, expected) << name_of(way) << (ordinary ? ", ordinary user" : ", root");
    }
  }
}

// Nor through our terminal, which our user owns: a new size set on it is
// the system's signal to our group, and its settings are ours (whether a
// key typed ends us, what the screen shows).
TEST(ContainedRun, TheProgramCannotReachWhoRunsTheCheckThroughItsTerminal) {
  const std::string script =
      "tty=/dev/pts/$(set -- $(cat /proc/$CALLER/stat); echo $(( ($7 & 255) | (($7 >> 12) & "
      "0xfff00) ))); "
      "stty -F \"$tty\" rows 4000 cols 4000 2>/dev/null && echo reached by size; "
      "stty -F \"$tty\" isig intr a 2>/dev/null && echo reached by settings; echo orvo 9.9.9";
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      TempDir dir;
      const auto check = [&]() -> std::string {
        // A terminal of ours, in the foreground, as a chat runs in one.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
        ::setsid();
        ::signal(SIGHUP, SIG_IGN);
        const int slave = ::open(::ptsname(master), O_RDWR | O_CLOEXEC);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) return "no terminal of ours";
        static std::atomic<int> resized{0};
        ::signal(SIGWINCH, [](int) { ++resized; });
        termios before{};
        ::tcgetattr(slave, &before);
        EnvPairs env = kPath;
        env.push_back({"CALLER", std::to_string(::getpid())});
        std::string out = outcome(run_script(script, bounds(60s), env));
        termios after{};
        ::tcgetattr(slave, &after);
        if (resized != 0) out += "signalled\n";
        if (after.c_cc[VINTR] != before.c_cc[VINTR]) out += "settings changed\n";
        ::close(slave);
        ::close(master);
        return out;
      };
      const std::string report = in_way(way, [&] {
        return ordinary ? testing_support::as_ordinary_user(check, dir.path()) : check();
      });
      EXPECT_EQ(report, "code 0" + kept(way) + "orvo 9.9.9\n")
          << name_of(way) << (ordinary ? ", ordinary user" : ", root");
    }
  }
}

// What it can change of how the system treats us: the files of our /proc
// folder are root's while a check runs (we may not be traced then), so an
// ordinary user's program writes none of them, but a program run as root,
// capabilities or not, writes them as it writes root's other files: our
// score by which the system picks what to end when memory runs out, and the
// share of the processor our session's group gets. The system takes that
// share from a process without CAP_SYS_ADMIN at most once per 100 ms, from
// anyone: within that time of another write (an earlier check's, another
// program's) it answers EAGAIN. Such a write is only delayed, and is made
// again until it is taken or refused (EACCES, EPERM, no such file); the
// shell's own echo says "I/O error" whatever the reason, /bin/echo names it.
TEST(ContainedRun, RunAsRootTheProgramMayChangeHowTheSystemTreatsWhoRunsTheCheck) {
  const std::string script =
      "echo 1000 > \"/proc/$CALLER/oom_score_adj\" 2>/dev/null && echo reached oom_score_adj; "
      "while :; do "
      "  if why=$(/bin/echo 19 2>&1 > \"/proc/$CALLER/autogroup\"); then "
      "    echo reached autogroup; break; "
      "  fi; "
      "  case $why in *'Resource temporarily unavailable'*) ;; *) break ;; esac; "
      "done; "
      "echo orvo 9.9.9";
  // A system without session groups has no such file to write.
  const bool groups = ::access("/proc/self/autogroup", F_OK) == 0;
  for (const Way way : kWays) {
    for (const bool ordinary : {false, true}) {
      TempDir dir;
      const auto check = [&] {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        // A session of its own, so that its group's share is no one else's.
        ::setsid();
        const auto mine = [] {
          return read_small_file("/proc/self/oom_score_adj", 64).value_or("?") + " " +
                 read_small_file("/proc/self/autogroup", 256).value_or("?");
        };
        const std::string before = mine();
        EnvPairs env = kPath;
        env.push_back({"CALLER", std::to_string(::getpid())});
        const std::string out = outcome(run_script(script, bounds(60s), env));
        return out + (mine() == before ? "unchanged" : "changed");
      };
      const std::string report = in_way(way, [&] {
        return ordinary ? testing_support::as_ordinary_user(check, dir.path()) : check();
      });
      const std::string expected = ordinary ? "code 0" + kept(way) + "orvo 9.9.9\nunchanged"
                                            : "code 0" + kept(way) + "reached oom_score_adj\n" +
                                                  (groups ? "reached autogroup\n" : "") +
                                                  "orvo 9.9.9\nchanged";
      EXPECT_EQ(report, expected) << name_of(way) << (ordinary ? ", ordinary user" : ", root");
    }
  }
}

// What it cannot be kept from among our processes: the user's other
// processes, which no filter holds, are in its reach as the user's files
// are. Through /proc it may write the memory of one (the user's shell, a
// command's background process) and have it do what the filter refuses the
// program itself; what the program started itself still ends with the
// keeper (see AKeeperReachedFromOutside). From a user namespace of its own
// it may not.
TEST(ContainedRun, TheUsersOtherProcessesAreInItsReachThroughProc) {
  for (const Way way : kWays) {
    TempDir dir;
    const auto check = [&] {
      auto other = start({.path = "/bin/sleep", .args = {"7783"}, .err = Stream::Null});
      if (!other) return std::string("no other process");
      EnvPairs env = kPath;
      env.push_back({"OTHER", std::to_string(other->pid)});
      const std::string out = outcome(run_script(
          "if (exec 3<>\"/proc/$OTHER/mem\") 2>/dev/null; then echo reached; fi; echo orvo 9.9.9",
          bounds(60s), env));
      ::kill(other->pid, SIGKILL);
      (void)reap(other->pid);
      return out;
    };
    const std::string report =
        in_way(way, [&] { return testing_support::as_ordinary_user(check, dir.path()); });
    const std::string reached = kept(way) == " among ours: " ? "reached\n" : "";
    EXPECT_EQ(report, "code 0" + kept(way) + reached + "orvo 9.9.9\n") << name_of(way);
  }
}

// Nor can it stop the keeper by freezing it where a freezer hierarchy is
// writable: at the limit and its grace we hear an answer all the same.
TEST(ContainedRun, AKeeperFrozenThroughACgroupDoesNotHoldUpTheAnswer) {
  const std::string freezer = "/sys/fs/cgroup/freezer";
  if (::geteuid() != 0 || ::access((freezer + "/cgroup.procs").c_str(), W_OK) != 0)
    GTEST_SKIP() << "no freezer hierarchy we may change";
  for (const Way way : kWays) {
    const std::string group = freezer + "/orvo-check-" + std::to_string(::getpid());
    const std::string report = in_way(way, [&] {
      int pipe_fds[2];
      if (::pipe(pipe_fds) != 0) return std::string("no pipe");
      const pid_t caller = ::fork();
      if (caller == 0) {
        ::close(pipe_fds[0]);
        ContainedBounds b = bounds(1s);
        b.stop_grace = 100ms;
        const std::string out =
            outcome(run_script("g='" + group +
                                   "'; mkdir \"$g\" && echo $PPID > \"$g/cgroup.procs\" && "
                                   "echo FROZEN > \"$g/freezer.state\"; exec sleep 7777",
                               b));
        (void)!::write(pipe_fds[1], out.data(), out.size());
        ::_exit(0);
      }
      ::close(pipe_fds[1]);
      bool answered = false;
      wait_until(
          [&] { return answered = answered || ::waitpid(caller, nullptr, WNOHANG) == caller; });
      // Let go of whatever is held, so that it ends.
      std::ofstream(group + "/freezer.state") << "THAWED";
      if (!answered) ::waitpid(caller, nullptr, 0);
      std::string out = answered ? "" : "held up; ";
      char buf[4096];
      for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
      ::close(pipe_fds[0]);
      return out;
    });
    wait_until([&] { return ::rmdir(group.c_str()) == 0 || errno == ENOENT; });
    EXPECT_EQ(report.rfind("held up", 0), std::string::npos) << name_of(way) << ": " << report;
  }
}

}  // namespace
}  // namespace orvo::os
