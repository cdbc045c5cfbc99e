#include "browser/launch/detached.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace browser::launch {
namespace {

// What the started side reports through the pipe, before its program runs.
struct Report {
  enum Kind : int { Started, Failed } kind;
  int value;  // the process id, or the errno of the step that failed
};

// Only async-signal-safe calls below, up to exec: the parent may run threads.
void report(int fd, Report::Kind kind, int value) {
  const Report r{kind, value};
  (void)!write(fd, &r, sizeof r);
}

[[noreturn]] void run_detached(char* const* argv, int report_fd, int null_fd) {
  if (setsid() < 0) {
    report(report_fd, Report::Failed, errno);
    _exit(127);
  }
  report(report_fd, Report::Started, static_cast<int>(getpid()));
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(null_fd, fd) < 0) {
      report(report_fd, Report::Failed, errno);
      _exit(127);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) (void)sigaction(sig, &dfl, nullptr);
  // Every descriptor past the standard three closes when the program starts;
  // the report pipe with them, which tells the parent the start went well.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) (void)fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
  execv(argv[0], argv);
  report(report_fd, Report::Failed, errno);
  _exit(127);
}

std::optional<std::string> read_proc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state letter and process group from /proc/{pid}/stat.
std::optional<std::pair<char, pid_t>> state_and_group(pid_t pid) {
  const auto stat = read_proc(pid, "stat");
  if (!stat) return std::nullopt;
  const size_t close_paren = stat->rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  char state = 0;
  int ppid = 0;
  int pgrp = 0;
  if (std::sscanf(stat->c_str() + close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3)
    return std::nullopt;
  return std::pair{state, static_cast<pid_t>(pgrp)};
}

}  // namespace

Result<pid_t> start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(std::strerror(EINVAL));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    const int err = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return fail(std::strerror(err));
  }
  // A go-between that ends at once: the program becomes the child of the
  // system's reaper, so it outlives this process and never lingers here as
  // a zombie.
  const pid_t between = fork();
  if (between == 0) {
    close(pipe_fds[0]);
    const pid_t program = fork();
    if (program == 0) run_detached(args.data(), pipe_fds[1], null_fd);
    if (program < 0) report(pipe_fds[1], Report::Failed, errno);
    _exit(0);
  }
  const int fork_err = errno;
  close(pipe_fds[1]);
  close(null_fd);
  if (between < 0) {
    close(pipe_fds[0]);
    return fail(std::strerror(fork_err));
  }
  int status = 0;
  while (waitpid(between, &status, 0) < 0 && errno == EINTR) {
  }

  std::optional<pid_t> pid;
  std::optional<int> failed;
  Report r{};
  for (;;) {
    const ssize_t n = read(pipe_fds[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    if (r.kind == Report::Started) pid = r.value;
    if (r.kind == Report::Failed) failed = r.value;
  }
  close(pipe_fds[0]);
  if (failed) return fail(std::strerror(*failed));
  if (!pid) return fail(std::strerror(ECHILD));
  return *pid;
}

bool runs_with_argument(pid_t pid, std::string_view argument) {
  if (pid <= 0) return false;
  const auto state = state_and_group(pid);
  if (!state || state->first == 'Z' || state->first == 'X') return false;
  const auto cmdline = read_proc(pid, "cmdline");
  if (!cmdline) return false;
  std::string_view rest = *cmdline;
  while (!rest.empty()) {
    const size_t nul = std::min(rest.find('\0'), rest.size());
    if (rest.substr(0, nul) == argument) return true;
    rest.remove_prefix(std::min(nul + 1, rest.size()));
  }
  return false;
}

void signal_process_group(pid_t pid, int signal) {
  if (pid <= 0) return;
  const auto state = state_and_group(pid);
  if (state && state->second == pid)
    (void)kill(-pid, signal);
  else
    (void)kill(pid, signal);
}

}  // namespace browser::launch
