#include "os/keeper_filter.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <linux/kd.h>
#include <linux/sockios.h>
#include <linux/vt.h>
#include <sched.h>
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
#include <thread>

#include "os/proc.h"
#include "testing/ordinary_user.h"

namespace orvo::os {
namespace {

// A child of ours that waits until the pipe it reads from ends, in a group
// of its own; with a second thread, whose id it tells.
struct Waiting {
  pid_t pid = -1;
  pid_t thread = -1;  // the second thread, else the process itself
  int hold = -1;      // our end: closing it ends the child
};

Waiting start_waiting(bool with_thread = false) {
  int hold[2], told[2];
  if (::pipe2(hold, O_CLOEXEC) != 0 || ::pipe2(told, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(hold[1]);
    const auto wait_for_end = [&] {
      char byte;
      while (::read(hold[0], &byte, 1) != 0) {
      }
      ::_exit(0);
    };
    pid_t thread = ::getpid();
    if (with_thread) {
      std::thread([&] {
        thread = ::gettid();
        (void)!::write(told[1], &thread, sizeof thread);
        wait_for_end();
      }).detach();
    } else {
      (void)!::write(told[1], &thread, sizeof thread);
    }
    wait_for_end();
  }
  ::close(hold[0]);
  ::close(told[1]);
  pid_t thread = -1;
  if (::read(told[0], &thread, sizeof thread) != sizeof thread) thread = -1;
  ::close(told[0]);
  ::setpgid(pid, pid);
  return {pid, thread, hold[1]};
}

// Ends them all: each holds the others' pipes open too, from its fork.
void end(std::initializer_list<Waiting> all) {
  for (const Waiting& w : all) ::close(w.hold);
  for (const Waiting& w : all) ::waitpid(w.pid, nullptr, 0);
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

// A descriptor whose owner `call` sets; the errno it left.
int with_pipe(const std::function<long(int)>& call) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int r = outcome_of(call(fds[0]));
  ::close(fds[0]), ::close(fds[1]);
  return r;
}

// Every way of reaching a process by a number that names it: its id or a
// thread's; each gives the errno it left, or 0. Each is harmless when it goes
// through (signal 0, a read, a write of what is there).
const struct Reach {
  const char* name;
  std::function<int(pid_t)> call;
} kReaches[] = {
    {"kill", [](pid_t p) { return outcome_of(::kill(p, 0)); }},
    {"kill with high bits set",
     [](pid_t p) {
       return outcome_of(::syscall(SYS_kill, (1L << 32) | static_cast<uint32_t>(p), 0));
     }},
    {"kill its group", [](pid_t p) { return outcome_of(::kill(-p, 0)); }},
    {"tkill", [](pid_t p) { return outcome_of(::syscall(SYS_tkill, p, 0)); }},
    {"tgkill", [](pid_t p) { return outcome_of(::syscall(SYS_tgkill, p, p, 0)); }},
    {"sigqueue", [](pid_t p) { return outcome_of(::sigqueue(p, 0, sigval{})); }},
    {"rt_tgsigqueueinfo",
     [](pid_t p) {
       siginfo_t info = queued_info();
       return outcome_of(::syscall(SYS_rt_tgsigqueueinfo, p, p, 0, &info));
     }},
    {"prlimit",
     [](pid_t p) {
       rlimit now{};
       return outcome_of(::prlimit(p, RLIMIT_CPU, nullptr, &now));
     }},
    {"setpriority", [](pid_t p) { return outcome_of(::setpriority(PRIO_PROCESS, p, 0)); }},
    {"sched_setaffinity",
     [](pid_t p) {
       cpu_set_t all;
       CPU_ZERO(&all);
       if (::sched_getaffinity(0, sizeof all, &all) != 0) return -1;
       return outcome_of(::sched_setaffinity(p, sizeof all, &all));
     }},
    {"process_vm_readv",
     [](pid_t p) {
       int copy = 0;
       const iovec local{&copy, sizeof copy}, remote{&a_local, sizeof a_local};
       return outcome_of(::process_vm_readv(p, &local, 1, &remote, 1, 0));
     }},
    {"process_vm_writev",
     [](pid_t p) {
       int same = a_local;
       const iovec local{&same, sizeof same}, remote{&a_local, sizeof a_local};
       return outcome_of(::process_vm_writev(p, &local, 1, &remote, 1, 0));
     }},
    {"ptrace",
     [](pid_t p) {
       const long r = ::ptrace(PTRACE_SEIZE, p, nullptr, nullptr);
       const int err = outcome_of(r);
       if (r == 0) ::ptrace(PTRACE_DETACH, p, nullptr, nullptr);
       return err;
     }},
    {"kcmp", [](pid_t p) { return outcome_of(::syscall(SYS_kcmp, ::getpid(), p, KCMP_VM, 0, 0)); }},
    {"pidfd_open",
     [](pid_t p) {
       const long fd = ::syscall(SYS_pidfd_open, p, 0);
       const int err = outcome_of(fd);
       if (fd >= 0) ::close(static_cast<int>(fd));
       return err;
     }},
    {"owner of a pipe's signals",
     [](pid_t p) { return with_pipe([p](int fd) { return ::fcntl(fd, F_SETOWN, p); }); }},
    {"its group owner of a pipe's signals",
     [](pid_t p) { return with_pipe([p](int fd) { return ::fcntl(fd, F_SETOWN, -p); }); }},
};

// The outcome of each reach, one line each, done to `target` by a process
// under the filter.
std::string reaches_to(pid_t target) {
  std::string out;
  for (const Reach& r : kReaches)
    out += std::string(r.name) + ": " + std::strerror(r.call(target)) + "\n";
  return out;
}

std::string all_refused() {
  std::string out;
  for (const Reach& r : kReaches) out += std::string(r.name) + ": " + std::strerror(EPERM) + "\n";
  return out;
}

// Whether a process runs on: neither stopped, traced nor ended.
std::string state_of(pid_t pid) {
  const auto st = read_proc_stat(pid);
  return st && (st->state == 'S' || st->state == 'R' || st->state == 'D') ? "runs"
         : st ? std::string(1, st->state)
              : "gone";
}

// The keeper, who runs the check, a process of the user's that nothing
// filters (the user's shell, say), and every thread of each: whatever number
// names one, nothing reaches it. Since a filter cannot tell one number from
// another, nothing is reached at all.
TEST(KeeperFilter, NothingReachesAnyOtherProcessOrThreadByAnyNumber) {
  const std::string report = testing_support::in_child([] {
    const Waiting plain = start_waiting();
    const Waiting threaded = start_waiting(true);
    if (plain.pid < 0 || threaded.thread < 0 || threaded.thread == threaded.pid)
      return std::string("no waiting processes");
    if (const int err = keep_hands_off(Keep::TerminalsAndProcesses))
      return std::string("no filter: ") + std::strerror(err);
    std::string out = "a process:\n" + reaches_to(plain.pid) + "a thread of another:\n" +
                      reaches_to(threaded.thread) +
                      "every process: " + std::strerror(outcome_of(::kill(-1, 0))) + "\n";
    out += "they " + state_of(plain.pid) + ", " + state_of(threaded.pid);
    end({plain, threaded});
    return out;
  });
  EXPECT_EQ(report, "a process:\n" + all_refused() + "a thread of another:\n" + all_refused() +
                        "every process: " + std::strerror(EPERM) + "\nthey runs, runs");
}

TEST(KeeperFilter, WhatTheProgramMayStillDoToItselfAndWhatNot) {
  const std::string report = testing_support::in_child([] {
    const Waiting other = start_waiting();
    // Made before the filter, as the clone of a program's child may make one.
    const long fd = ::syscall(SYS_pidfd_open, other.pid, 0);
    if (fd < 0) return std::string("no process descriptor");
    if (const int err = keep_hands_off(Keep::TerminalsAndProcesses))
      return std::string("no filter: ") + std::strerror(err);
    std::string out;
    const auto say = [&](const char* what, long result) {
      out += std::string(what) + " " + std::strerror(outcome_of(result)) + "\n";
    };
    rlimit cpu{};
    say("getrlimit", ::getrlimit(RLIMIT_CPU, &cpu));
    say("setrlimit", ::setrlimit(RLIMIT_CPU, &cpu));
    say("prlimit of itself", ::prlimit(0, RLIMIT_CPU, nullptr, &cpu));
    say("setpriority of itself", ::setpriority(PRIO_PROCESS, 0, 1));
    say("setpriority of its group", ::setpriority(PRIO_PGRP, 0, 1));
    say("setpriority of its user", ::setpriority(PRIO_USER, 0, 1));
    say("kill itself", ::kill(::getpid(), 0));
    say("kill its group", ::kill(0, 0));
    say("raise", ::syscall(SYS_tgkill, ::getpid(), ::gettid(), 0));
    say("setsid", ::setsid());
    say("setpgid", ::setpgid(0, 0));
    say("pidfd_send_signal", ::syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0));
    say("pidfd_getfd", ::syscall(SYS_pidfd_getfd, fd, 0, 0));
    const f_owner_ex owner{F_OWNER_PID, other.pid};
    out += std::string("F_SETOWN_EX ") +
           std::strerror(with_pipe([&](int p) { return ::fcntl(p, F_SETOWN_EX, &owner); })) + "\n";
    out += std::string("F_SETSIG ") +
           std::strerror(with_pipe([](int p) { return ::fcntl(p, F_SETSIG, SIGKILL); })) + "\n";
    int pid = other.pid;
    out += std::string("FIOSETOWN ") +
           std::strerror(with_pipe([&](int p) { return ::ioctl(p, FIOSETOWN, &pid); })) + "\n";
    out += std::string("SIOCSPGRP ") +
           std::strerror(with_pipe([&](int p) { return ::ioctl(p, SIOCSPGRP, &pid); })) + "\n";
    out += std::string("F_GETFL ") +
           std::strerror(with_pipe([](int p) { return ::fcntl(p, F_GETFL); })) + "\n";
    ::close(static_cast<int>(fd));
    end({other});
    return out;
  });
  const std::string ok = std::strerror(0), refused = std::strerror(EPERM);
  EXPECT_EQ(report, "getrlimit " + ok + "\nsetrlimit " + ok + "\nprlimit of itself " + ok +
                        "\nsetpriority of itself " + ok + "\nsetpriority of its group " + refused +
                        "\nsetpriority of its user " + refused + "\nkill itself " + refused +
                        "\nkill its group " + refused + "\nraise " + refused + "\nsetsid " +
                        refused + "\nsetpgid " + refused + "\npidfd_send_signal " + refused +
                        "\npidfd_getfd " + refused + "\nF_SETOWN_EX " + refused + "\nF_SETSIG " +
                        refused + "\nFIOSETOWN " + refused + "\nSIOCSPGRP " + refused +
                        "\nF_GETFL " + ok + "\n");
}

// A terminal reached by its path, as the user's own may be: what reads it
// or sets the descriptor alone passes, what changes or acts on the terminal
// is refused, whatever the request's high bits hold; and with terminals
// only, a signal to itself still passes.
TEST(KeeperFilter, ATerminalIsReadButNeitherChangedNorActedOn) {
  const std::string report = testing_support::in_child([] {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
      return std::string("no terminal");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return std::string("no terminal");
    if (const int err = keep_hands_off(Keep::Terminals))
      return std::string("no filter: ") + std::strerror(err);
    alignas(16) char settings[256] = {};
    alignas(16) char buf[256] = {};
    if (::ioctl(slave, TCGETS2, settings) != 0) return std::string("no settings");
    const struct {
      const char* name;
      int fd;
      unsigned long request;
      char* arg;
    } cases[] = {
        {"TCGETS", slave, TCGETS, buf},
        {"TCGETS2", slave, TCGETS2, buf},
        {"TIOCGWINSZ", slave, TIOCGWINSZ, buf},
        {"FIONREAD", slave, FIONREAD, buf},
        {"TIOCGPTN", master, TIOCGPTN, buf},
        {"FIONBIO", slave, FIONBIO, buf},
        {"FIOCLEX", slave, FIOCLEX, nullptr},
        {"TCSETS", slave, TCSETS, settings},
        {"TCSETSW", slave, TCSETSW, settings},
        {"TCSETA", slave, TCSETA, settings},
        {"TCSETS2", slave, TCSETS2, settings},
        {"TCSETSF2", slave, TCSETSF2, settings},
        {"TIOCSWINSZ", slave, TIOCSWINSZ, buf},
        {"TIOCSWINSZ, high bits set", slave, 0xffffffff00000000UL | TIOCSWINSZ, buf},
        {"TIOCSTI", slave, TIOCSTI, buf},
        {"TIOCSPGRP", slave, TIOCSPGRP, buf},
        {"TIOCSCTTY", slave, TIOCSCTTY, nullptr},
        {"TIOCSIG", master, TIOCSIG, nullptr},
        {"TIOCVHANGUP", slave, TIOCVHANGUP, nullptr},
        {"TCFLSH", slave, TCFLSH, nullptr},
        {"TIOCPKT", master, TIOCPKT, buf},
        {"TIOCSETD", slave, TIOCSETD, buf},
        {"TIOCEXCL", slave, TIOCEXCL, nullptr},
        {"TIOCGPTPEER", master, TIOCGPTPEER, nullptr},
        {"KDSKBMODE", slave, KDSKBMODE, nullptr},
        {"VT_ACTIVATE", slave, VT_ACTIVATE, nullptr},
    };
    std::string out;
    for (const auto& c : cases) {
      const int err = ::ioctl(c.fd, c.request, c.arg) == 0 ? 0 : errno;
      out += std::string(c.name) + (err == EPERM ? " refused\n" : " passes\n");
    }
    out += std::string("a signal to itself ") + (::kill(::getpid(), 0) == 0 ? "passes" : "refused");
    return out;
  });
  EXPECT_EQ(report,
            "TCGETS passes\nTCGETS2 passes\nTIOCGWINSZ passes\nFIONREAD passes\nTIOCGPTN "
            "passes\nFIONBIO passes\nFIOCLEX passes\nTCSETS refused\nTCSETSW refused\nTCSETA "
            "refused\nTCSETS2 refused\nTCSETSF2 refused\nTIOCSWINSZ refused\nTIOCSWINSZ, high "
            "bits set refused\nTIOCSTI refused\nTIOCSPGRP refused\nTIOCSCTTY refused\nTIOCSIG "
            "refused\nTIOCVHANGUP refused\nTCFLSH refused\nTIOCPKT refused\nTIOCSETD "
            "refused\nTIOCEXCL refused\nTIOCGPTPEER refused\nKDSKBMODE refused\nVT_ACTIVATE "
            "refused\na signal to itself passes");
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
    if (const int err = keep_hands_off(Keep::TerminalsAndProcesses))
      return std::string("no filter: ") + std::strerror(err);
    // A shell after an exec, and the one it starts in turn.
    const std::string script = "sh -c 'kill -0 " + std::to_string(keeper.pid) +
                               " 2>/dev/null && echo reached || echo refused'";
    const std::string out = output_of(
        [&] { ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr)); });
    end({keeper});
    return out;
  });
  EXPECT_EQ(report, "refused\n");
}

#if defined(__x86_64__)
TEST(KeeperFilter, CallsOfAnotherAbiEndTheProgram) {
  // The x32 numbers reach other calls than the filter's (the 64-bit numbers
  // with a high bit set).
  const std::string report = testing_support::in_child([] {
    if (const int err = keep_hands_off(Keep::TerminalsAndProcesses))
      return std::string("no filter: ") + std::strerror(err);
    return output_of([] { ::syscall(0x40000000 | SYS_getpid); });
  });
  EXPECT_EQ(report, "killed by SYS");
}
#endif

}  // namespace
}  // namespace orvo::os
