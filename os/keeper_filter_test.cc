#include "os/keeper_filter.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "os/proc.h"
#include "testing/ordinary_user.h"

namespace orvo::os {
namespace {

// A child of ours that waits until the pipe it reads from ends.
struct Waiting {
  pid_t pid = -1;
  int hold = -1;  // our end: closing it ends the child
};

Waiting start_waiting() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    char byte;
    while (::read(fds[0], &byte, 1) != 0) {
    }
    ::_exit(0);
  }
  ::close(fds[0]);
  return {pid, fds[1]};
}

// The errno a call left, or 0 when it went through.
int outcome_of(long result) {
  return result < 0 ? errno : 0;
}

siginfo_t queued_info() {
  siginfo_t info{};
  info.si_code = SI_QUEUE;
  info.si_pid = ::getpid();
  info.si_uid = ::getuid();
  return info;
}

int a_local = 7;

// Every way of reaching a process the filter knows of, each done to one.
const struct Reach {
  const char* name;
  std::function<long(pid_t)> call;
} kReaches[] = {
    {"kill", [](pid_t p) { return ::kill(p, 0); }},
    {"kill with high bits set",
     [](pid_t p) { return ::syscall(SYS_kill, (1L << 32) | static_cast<uint32_t>(p), 0); }},
    {"kill its group", [](pid_t p) { return ::kill(-p, 0); }},
    {"tkill", [](pid_t p) { return ::syscall(SYS_tkill, p, 0); }},
    {"tgkill", [](pid_t p) { return ::syscall(SYS_tgkill, p, p, 0); }},
    {"sigqueue", [](pid_t p) { return static_cast<long>(::sigqueue(p, 0, sigval{})); }},
    {"rt_tgsigqueueinfo",
     [](pid_t p) {
       siginfo_t info = queued_info();
       return ::syscall(SYS_rt_tgsigqueueinfo, p, p, 0, &info);
     }},
    {"prlimit",
     [](pid_t p) {
       rlimit now{};
       return static_cast<long>(::prlimit(p, RLIMIT_CPU, nullptr, &now));
     }},
    {"process_vm_readv",
     [](pid_t p) {
       int copy = 0;
       const iovec local{&copy, sizeof copy}, remote{&a_local, sizeof a_local};
       return static_cast<long>(::process_vm_readv(p, &local, 1, &remote, 1, 0));
     }},
    {"ptrace",
     [](pid_t p) {
       const long r = ::ptrace(PTRACE_SEIZE, p, nullptr, nullptr);
       if (r == 0) ::ptrace(PTRACE_DETACH, p, nullptr, nullptr);
       return r;
     }},
    {"pidfd_open",
     [](pid_t p) {
       const long fd = ::syscall(SYS_pidfd_open, p, 0);
       if (fd >= 0) ::close(static_cast<int>(fd));
       return fd;
     }},
    {"owner of a pipe's signals",
     [](pid_t p) {
       int fds[2];
       if (::pipe2(fds, O_CLOEXEC) != 0) return -1L;
       const long r = ::fcntl(fds[0], F_SETOWN, p);
       ::close(fds[0]), ::close(fds[1]);
       return r;
     }},
    {"its group owner of a pipe's signals",
     [](pid_t p) {
       int fds[2];
       if (::pipe2(fds, O_CLOEXEC) != 0) return -1L;
       const long r = ::fcntl(fds[0], F_SETOWN, -p);
       ::close(fds[0]), ::close(fds[1]);
       return r;
     }},
};

TEST(KeeperFilter, NothingReachesTheKeeperOrTheRunnerAndAllElseWorks) {
  const std::string report = testing_support::in_child([] {
    // The keeper and the runner lead groups of their own.
    const Waiting keeper = start_waiting();
    const Waiting runner = start_waiting();
    const Waiting other = start_waiting();
    for (const pid_t pid : {keeper.pid, runner.pid, other.pid}) ::setpgid(pid, pid);
    if (const int err = keep_hands_off({keeper.pid, keeper.pid}, {runner.pid, runner.pid}))
      return std::string("no filter: ") + std::strerror(err);
    std::string out;
    for (const Reach& r : kReaches) {
      const int to_keeper = outcome_of(r.call(keeper.pid));
      const int to_runner = outcome_of(r.call(runner.pid));
      const int to_other = outcome_of(r.call(other.pid));
      out += std::string(r.name) + ": " + std::strerror(to_keeper) + ", runner " +
             std::strerror(to_runner) + ", elsewhere " + std::strerror(to_other) + "\n";
    }
    for (const auto& [name, pid] : {std::pair{"keeper", keeper.pid}, {"runner", runner.pid}}) {
      const auto st = read_proc_stat(pid);
      // Neither stopped, traced nor ended.
      const bool runs = st && (st->state == 'S' || st->state == 'R' || st->state == 'D');
      out += std::string(name) + (runs ? " runs; "
                                  : st ? " " + std::string(1, st->state)
                                       : " gone");
    }
    for (const Waiting& w : {keeper, runner, other}) ::close(w.hold);
    for (const Waiting& w : {keeper, runner, other}) ::waitpid(w.pid, nullptr, 0);
    return out;
  });
  std::string expected;
  for (const Reach& r : kReaches)
    expected += std::string(r.name) + ": " + std::strerror(EPERM) + ", runner " +
                std::strerror(EPERM) + ", elsewhere " + std::strerror(0) + "\n";
  EXPECT_EQ(report, expected + "keeper runs; runner runs; ");
}

TEST(KeeperFilter, WaysThatDoNotNameTheirTargetAreRefused) {
  const std::string report = testing_support::in_child([] {
    const Waiting other = start_waiting();
    if (const int err = keep_hands_off({::getppid(), ::getppid()}))
      return std::string("no filter: ") + std::strerror(err);
    std::string out;
    const long fd = ::syscall(SYS_pidfd_open, other.pid, 0);
    out += std::string("pidfd_open ") + std::strerror(outcome_of(fd));
    out += std::string(", pidfd_send_signal ") +
           std::strerror(outcome_of(::syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0)));
    out += std::string(", pidfd_getfd ") +
           std::strerror(outcome_of(::syscall(SYS_pidfd_getfd, fd, 0, 0)));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("no pipe");
    const f_owner_ex owner{F_OWNER_PID, other.pid};
    out += std::string(", F_SETOWN_EX ") +
           std::strerror(outcome_of(::fcntl(fds[0], F_SETOWN_EX, &owner)));
    int pid = other.pid;
    out +=
        std::string(", FIOSETOWN ") + std::strerror(outcome_of(::ioctl(fds[0], FIOSETOWN, &pid)));
    out +=
        std::string(", SIOCSPGRP ") + std::strerror(outcome_of(::ioctl(fds[0], SIOCSPGRP, &pid)));
    // Asked of the process itself, no target in question.
    out += std::string(", kill self ") + std::strerror(outcome_of(::kill(::getpid(), 0)));
    ::close(other.hold);
    ::waitpid(other.pid, nullptr, 0);
    return out;
  });
  const std::string refused = std::strerror(EPERM);
  EXPECT_EQ(report, "pidfd_open " + std::string(std::strerror(0)) + ", pidfd_send_signal " +
                        refused + ", pidfd_getfd " + refused + ", F_SETOWN_EX " + refused +
                        ", FIOSETOWN " + refused + ", SIOCSPGRP " + refused + ", kill self " +
                        std::strerror(0));
}

// What a child of the filtered process writes when it runs `argv`, or how
// it ended when it wrote nothing.
std::string output_of(const std::function<void()>& child) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    child();
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) out += std::string("killed by ") + sigabbrev_np(WTERMSIG(status));
  return out;
}

TEST(KeeperFilter, WhatTheProgramStartsIsBoundToo) {
  const std::string report = testing_support::in_child([] {
    const Waiting keeper = start_waiting();
    if (const int err = keep_hands_off({keeper.pid, keeper.pid}))
      return std::string("no filter: ") + std::strerror(err);
    // A shell after an exec, and the one it starts in turn.
    const std::string script = "sh -c 'kill -0 " + std::to_string(keeper.pid) +
                               " 2>/dev/null && echo reached || echo refused'";
    const std::string out = output_of(
        [&] { ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr)); });
    ::close(keeper.hold);
    ::waitpid(keeper.pid, nullptr, 0);
    return out;
  });
  EXPECT_EQ(report, "refused\n");
}

#if defined(__x86_64__)
TEST(KeeperFilter, CallsOfAnotherAbiEndTheProgram) {
  // The x32 numbers reach other calls than the filter's (the 64-bit numbers
  // with a high bit set).
  const std::string report = testing_support::in_child([] {
    if (const int err = keep_hands_off({::getppid(), ::getppid()}))
      return std::string("no filter: ") + std::strerror(err);
    return output_of([] { ::syscall(0x40000000 | SYS_getpid); });
  });
  EXPECT_EQ(report, "killed by SYS");
}
#endif

}  // namespace
}  // namespace orvo::os
