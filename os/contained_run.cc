#include "os/contained_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/thread.h"
#include "os/before_exec.h"
#include "os/jobs.h"
#include "os/keeper_filter.h"
#include "os/small_file.h"

namespace orvo::os {
namespace {

using Clock = std::chrono::steady_clock;

// What the keeper (or the program, before its exec) tells us: one record
// each, written whole at once.
struct Record {
  enum Kind : int32_t {
    Failed = 1,  // the program did not start; value: the errno
    Done = 2,    // value: the exit code
    // Kept in a process-id namespace of its own.
    Isolated = 3,
    // Where the program could not be put under the filter that keeps its
    // hands off every terminal (and, among our processes, off every other
    // process): it was not run.
    Unshielded = 4,
    // The keeper could not stop everything: value: the errno.
    Lost = 5,
  } kind;
  int32_t value;
  int32_t timed_out;  // Done: stopped at the limit
};

// Everything the keeper and the program need, made before the fork: after
// it, in a process that may have run threads, only async-signal-safe calls
// are made (no allocation, no lock).
struct Plan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int out;       // the write end of the program's standard output
  int report;    // the write end of the records
  int lifeline;  // the read end of a pipe only we hold open
  rlimit memory;
  // The processes and threads of this user before the keeper, and how many
  // the program may add of its own.
  rlim_t user_tasks;
  rlim_t more_processes;
  const char* uid_map;  // this user's and group's id as themselves
  const char* gid_map;
  int64_t limit_ns;
};

void send(int fd, Record::Kind kind, int value, bool timed_out = false) {
  const Record r{kind, value, timed_out ? 1 : 0};
  (void)!write(fd, &r, sizeof r);
}

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void nap_ms(long ms) {
  const timespec t{0, ms * 1000000};
  nanosleep(&t, nullptr);
}

// The descriptors from `first` up to `last` closed now; by hand where the
// kernel has no close_range.
void close_between(int first, int last) {
  if (first > last) return;
  if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0U) == 0)
    return;
  rlimit files{};
  const int top = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                      ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                      : 65536;
  for (int fd = first; fd <= last && fd < top; ++fd) close(fd);
}

// Every descriptor above 2 closed, but these three.
void close_all_but(int a, int b, int c) {
  int keep[3] = {a, b, c};
  std::sort(keep, keep + 3);
  int next = 3;
  for (const int fd : keep) {
    close_between(next, fd - 1);
    next = std::max(next, fd + 1);
  }
  close_between(next, INT32_MAX);
}

// Reads decimal numbers separated by anything else from `fd`, handing each
// to `take`; numbers may straddle two reads.
template <class Take>
void each_number(int fd, Take take) {
  char buf[512];
  int64_t value = -1;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] >= '0' && buf[i] <= '9') {
        value = (value < 0 ? 0 : value * 10) + (buf[i] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
      } else if (value >= 0) {
        take(static_cast<pid_t>(value));
        value = -1;
      }
    }
  }
  if (value >= 0) take(static_cast<pid_t>(value));
}

// The parent named in /proc/{pid}/stat, or -1.
pid_t parent_of(const char* pid_text) {
  char path[64] = "/proc/";
  size_t at = 6;
  for (const char* p = pid_text; *p && at < sizeof path - 6; ++p) path[at++] = *p;
  for (const char* p = "/stat"; *p; ++p) path[at++] = *p;
  path[at] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  ssize_t n;
  do n = read(fd, buf, sizeof buf - 1);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return -1;
  // "pid (name) S ppid ...": the name may hold anything, even ')'.
  ssize_t close_paren = -1;
  for (ssize_t i = 0; i < n; ++i)
    if (buf[i] == ')') close_paren = i;
  if (close_paren < 0 || close_paren + 4 >= n) return -1;
  pid_t ppid = 0;
  for (ssize_t i = close_paren + 4; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
    ppid = ppid * 10 + (buf[i] - '0');
  return ppid;
}

struct DirEntry64 {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

// Hands every child of this (single-threaded) process to `take`: from the
// kernel's list where it keeps one, else from a walk of /proc. The count
// handed, or -1 when neither can be read.
template <class Take>
int each_child(Take take) {
  int count = 0;
  const auto counted = [&](pid_t pid) {
    ++count;
    take(pid);
  };
  if (const int fd = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC); fd >= 0) {
    each_number(fd, counted);
    close(fd);
    return count;
  }
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const pid_t self = getpid();
  alignas(8) char buf[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const DirEntry64*>(buf + at);
      at += e->reclen;
      if (e->name[0] < '1' || e->name[0] > '9') continue;
      if (parent_of(e->name) != self) continue;
      pid_t pid = 0;
      for (const char* p = e->name; *p >= '0' && *p <= '9'; ++p) pid = pid * 10 + (*p - '0');
      counted(pid);
    }
  }
  close(dir);
  return count;
}

// The lower of a wanted limit and what this process may set.
rlimit lowered(int resource, rlim_t wanted) {
  rlimit now{};
  if (getrlimit(resource, &now) != 0) return {wanted, wanted};
  const rlim_t value = std::min(wanted, now.rlim_max);
  return {value, value};
}

// The program's process limit, when `keepers` of the processes that count
// with its own are ours: in a user namespace of its own only those in it
// count, else every process of its user.
rlimit process_limit(const Plan& p, bool own_user_namespace, rlim_t keepers) {
  return lowered(RLIMIT_NPROC,
                 (own_user_namespace ? 0 : p.user_tasks) + keepers + p.more_processes);
}

int exit_code_of(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Kills every child until none is left, reaping as they end: whatever a
// child started comes back to us when it is killed, and is killed in turn.
// False when the children cannot be listed.
bool stop_everything(pid_t program, int& program_status, bool& program_reaped) {
  for (;;) {
    const int listed = each_child([](pid_t pid) { kill(pid, SIGKILL); });
    if (listed < 0) return false;
    int status = 0;
    pid_t r;
    while ((r = waitpid(-1, &status, WNOHANG)) > 0) {
      if (r == program && !program_reaped) {
        program_status = status;
        program_reaped = true;
      }
    }
    if (r < 0 && errno == ECHILD) return true;
    // Killed ones not yet ended, or one started between the list and the kill.
    nap_ms(1);
  }
}

// No capability left to this process and what it runs, where it has any
// (run as root, or in a user namespace of its own): root without them is
// held as its user is, and may neither trace nor open the memory of a
// process that may not be traced. 0, or the errno of the step that failed.
int drop_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return errno;
  bool any = false;
  for (const auto& d : data) any = any || d.permitted != 0 || d.inheritable != 0;
  if (!any) return 0;
  // Nothing the program runs may have them back: the bounding set goes first.
  for (unsigned long cap = 0; prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0; ++cap) {
  }
  if (errno != EINVAL) return errno;
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return errno;
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0) return errno;
  return 0;
}

// The program, under the filter that keeps its hands off every terminal. In
// a namespace of its own, in a session of its own. Among our processes,
// `shielded`: in the keeper's session and process group, which it may not
// leave, its hands kept off every process but its own too.
[[noreturn]] void become_program(const Plan& p, const rlimit& processes, bool shielded) {
  if (!shielded) setsid();
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0 || dup2(p.out, STDOUT_FILENO) < 0 || dup2(null_fd, STDIN_FILENO) < 0 ||
      dup2(null_fd, STDERR_FILENO) < 0) {
    send(p.report, Record::Failed, errno);
    _exit(127);
  }
  // The report pipe stays until the exec, to tell a failed one.
  close_above_two_at_exec();
  if (setrlimit(RLIMIT_AS, &p.memory) != 0 || setrlimit(RLIMIT_NPROC, &processes) != 0) {
    send(p.report, Record::Failed, errno);
    _exit(127);
  }
  if (const int err = drop_capabilities()) {
    send(p.report, Record::Failed, err);
    _exit(127);
  }
  if (const int err = keep_hands_off(shielded ? Keep::TerminalsAndProcesses : Keep::Terminals)) {
    send(p.report, Record::Unshielded, err);
    _exit(127);
  }
  signal(SIGPIPE, SIG_DFL);
  execve(p.path, p.argv, p.envp);
  send(p.report, Record::Failed, errno);
  _exit(127);
}

void write_file(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!write(fd, text, strlen(text));
  close(fd);
}

enum class Namespace { None, Pid, UserAndPid };

// A process-id namespace for the children of this process from now on:
// its own where this process may make one, else inside a user namespace of
// its own in which we are still ourselves. None (errno set) where the
// system refuses both.
Namespace enter_namespace(const Plan& p) {
  if (unshare(CLONE_NEWPID) == 0) return Namespace::Pid;
  if (errno != EPERM) return Namespace::None;
  if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return Namespace::None;
  // Without the maps the program would see itself as nobody; it runs all the
  // same, so a map the system refuses is no failure.
  write_file("/proc/self/setgroups", "deny");
  write_file("/proc/self/uid_map", p.uid_map);
  write_file("/proc/self/gid_map", p.gid_map);
  return Namespace::UserAndPid;
}

// The first process of the namespace. Nothing in the namespace can signal
// or stop it, and when it ends the system ends every process left in it:
// it ends when the program does, with the program's exit code, or with the
// keeper, whatever ends the keeper.
[[noreturn]] void be_first_process(const Plan& p, Namespace way) {
  prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  // Not to be traced by what it starts.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  close(p.lifeline);
  const pid_t program = fork();
  // The keeper (in the user namespace too, where there is one) and this
  // process count with the program's own.
  if (program == 0) become_program(p, process_limit(p, way == Namespace::UserAndPid, 2), false);
  if (program < 0) {
    send(p.report, Record::Failed, errno);
    _exit(127);
  }
  close(p.out);
  // Every orphan of the namespace comes here: reaped until the program ends.
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(-1, &status, 0);
    if (r == program) _exit(exit_code_of(status));
    if (r < 0 && errno != EINTR) _exit(127);
  }
}

// Waits until `child` ends, the limit passes or the caller goes away.
// True when it ended (reaped, with its status).
bool wait_for(pid_t child, const Plan& p, int64_t deadline, int& status, bool& timed_out) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool reaped = false;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) {
      reaped = true;
      break;
    }
    const int64_t left = deadline - now_ns();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd polls[2] = {{p.lifeline, POLLIN, 0}, {pidfd, POLLIN, 0}};
    int64_t wait_ms = (left + 999999) / 1000000;
    if (pidfd < 0) wait_ms = std::min<int64_t>(wait_ms, 10);
    const int n =
        poll(polls, pidfd < 0 ? 1 : 2, static_cast<int>(std::min<int64_t>(wait_ms, 60000)));
    if (n > 0 && polls[0].revents != 0) break;
  }
  if (pidfd >= 0) close(pidfd);
  return reaped;
}

// A child of the keeper that runs `child`; a fork that fails ends the
// keeper with its reason. Only the child keeps the program's output.
template <class Child>
pid_t start_below(const Plan& p, Child child) {
  const pid_t pid = fork();
  if (pid == 0) child();
  const int fork_error = errno;
  close(p.out);
  if (pid < 0) {
    send(p.report, Record::Failed, fork_error);
    _exit(0);
  }
  return pid;
}

// The program below the first process of a namespace of its own: ending
// that process stops everything.
[[noreturn]] void keep_in_namespace(const Plan& p, Namespace way, int64_t deadline) {
  send(p.report, Record::Isolated, 0);
  const pid_t first = start_below(p, [&] { be_first_process(p, way); });
  int status = 0;
  bool timed_out = false;
  if (!wait_for(first, p, deadline, status, timed_out)) {
    kill(first, SIGKILL);
    // Returns once the namespace is empty.
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
  }
  send(p.report, Record::Done, exit_code_of(status), timed_out);
  _exit(0);
}

// The program among our processes, its keeper a subreaper to which whatever
// it starts comes back, and which the program cannot reach. Everything the
// program starts stays in the keeper's process group, where we find it
// should the keeper be ended from outside.
[[noreturn]] void keep_here(const Plan& p, int64_t deadline) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    send(p.report, Record::Failed, errno);
    _exit(0);
  }
  const pid_t program =
      start_below(p, [&] { become_program(p, process_limit(p, false, 1), true); });
  int status = 0;
  bool timed_out = false;
  bool reaped = wait_for(program, p, deadline, status, timed_out);
  if (!stop_everything(program, status, reaped)) {
    send(p.report, Record::Lost, errno);
    _exit(0);
  }
  send(p.report, Record::Done, exit_code_of(status), timed_out);
  _exit(0);
}

[[noreturn]] void keep(const Plan& p) {
  // A session of our own, whose one group is ours until we are reaped: no
  // terminal for the program, and among our processes its group too.
  setsid();
  // Made while we may not be traced (see HeldUndumpable), and writing our own
  // maps of a user namespace needs the opposite for now.
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  default_signals();
  // A caller that went away must not end us before the clean-up.
  signal(SIGPIPE, SIG_IGN);
  // Nothing of the caller's kept open: its standard streams neither.
  if (const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC); null_fd >= 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
  }
  close_all_but(p.out, p.report, p.lifeline);
  const int64_t deadline = now_ns() + p.limit_ns;
  const Namespace way = enter_namespace(p);
  // Not to be traced by what it starts, nor its memory read or written
  // (only now: a process that may not be traced may not write its own maps
  // of a user namespace either).
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (way != Namespace::None) keep_in_namespace(p, way, deadline);
  keep_here(p, deadline);
}

// The first number after `key` at the start of a line of a /proc status
// file past its first (the name, which may hold anything), or none.
std::optional<rlim_t> status_field(const std::string& text, std::string_view key) {
  const size_t line = text.find("\n" + std::string(key));
  if (line == std::string::npos) return std::nullopt;
  size_t at = line + 1 + key.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  rlim_t value = 0;
  const auto [end, err] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (err != std::errc()) return std::nullopt;
  return value;
}

// Processes and threads of this user now: the base of the count a program
// may add to. The system counts them by their real user, which the status
// file gives whoever owns the process's folder (root, for one that may not
// be traced).
rlim_t user_task_count() {
  const uid_t uid = getuid();
  rlim_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size()) continue;
    const auto text = read_small_file(it->path().string() + "/status", 1 << 16);
    if (!text || status_field(*text, "Uid:") != rlim_t{uid}) continue;
    count += status_field(*text, "Threads:").value_or(1);
  }
  return count;
}

// The same descriptor at a number above 2, where the keeper's standard
// streams cannot take its place (a caller started with one of them closed
// gets pipes there).
bool above_two(fdio::Fd& fd) {
  if (fd.get() > 2) return true;
  fd.reset(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  return fd.valid();
}

// While a check runs, this process may not be traced, nor its memory opened
// through /proc, by a process of its user without the privilege to trace
// anything (the program, which has none): the first check to start makes
// it so, the last to end makes it as it was.
class HeldUndumpable {
 public:
  HeldUndumpable() {
    const std::lock_guard lock(mu_);
    if (held_++ == 0) {
      was_ = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
      prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
  }
  ~HeldUndumpable() {
    const std::lock_guard lock(mu_);
    if (--held_ == 0 && was_ == 1) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  HeldUndumpable(const HeldUndumpable&) = delete;
  HeldUndumpable& operator=(const HeldUndumpable&) = delete;

 private:
  static inline std::mutex mu_;
  static inline int held_ = 0;
  static inline int was_ = 0;
};

// Reaps a killed keeper that ends within `grace`. One held from outside
// (frozen through a cgroup) ends only once let go: a thread of its own
// waits for it then, and for nothing else, so that it never stays a zombie
// and the answer is not held up. Where no thread can be had it is left
// unreaped (and, ours still, never taken for an orphan).
void reap_within(pid_t keeper, std::chrono::milliseconds grace) {
  const auto until = Clock::now() + grace;
  const int pidfd = open_pidfd(keeper);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(keeper, &status, WNOHANG);
    if (r == keeper || (r < 0 && errno != EINTR)) {
      if (pidfd >= 0) close(pidfd);
      return;
    }
    const auto now = Clock::now();
    if (now >= until) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd ended{pidfd, POLLIN, 0};
    if (pidfd >= 0)
      poll(&ended, 1, static_cast<int>(std::min<int64_t>(left, 60000)));
    else
      nap_ms(static_cast<long>(std::min<int64_t>(left, 10)));
  }
  if (pidfd >= 0) close(pidfd);
  (void)orvo::start_detached("확인 보호 프로세스 회수", [keeper] { (void)reap(keeper); });
}

}  // namespace

std::expected<ContainedRun, ContainedFailure> run_contained(const std::string& path,
                                                            const std::vector<std::string>& args,
                                                            const EnvPairs& env,
                                                            const ContainedBounds& bounds) {
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto not_started = [](int error) {
    return std::unexpected(ContainedFailure{ContainedFailure::Start, error});
  };
  fdio::Pipe out, report, lifeline;
  if (!out.open() || !report.open() || !lifeline.open() || !above_two(out.write) ||
      !above_two(report.write) || !above_two(lifeline.read))
    return not_started(errno);
  const std::string uid_map = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
  const std::string gid_map = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
  const Plan plan{
      .path = path.c_str(),
      .argv = argv.data(),
      .envp = envp.data(),
      .out = out.write.get(),
      .report = report.write.get(),
      .lifeline = lifeline.read.get(),
      .memory = lowered(RLIMIT_AS, bounds.memory),
      .user_tasks = user_task_count(),
      .more_processes = bounds.more_processes,
      .uid_map = uid_map.c_str(),
      .gid_map = gid_map.c_str(),
      .limit_ns = std::chrono::nanoseconds(bounds.time).count(),
  };
  const HeldUndumpable held;

  pid_t keeper;
  int fork_error = 0;
  {
    // Known as ours before anyone could take it for an orphan that came back.
    const std::unique_lock starting = child_starts();
    keeper = fork();
    if (keeper == 0) keep(plan);
    if (keeper < 0) fork_error = errno;
    if (keeper > 0) note_started_child(starting, keeper);
  }
  out.write.reset();
  report.write.reset();
  lifeline.read.reset();
  if (keeper < 0) return not_started(fork_error);

  ContainedRun done;
  char buf[4096];
  // One read of the output; false when nothing was there to read.
  const auto read_output = [&] {
    const ssize_t got =
        read(out.read.get(), buf, std::min(sizeof buf, bounds.output_limit - done.out.size()));
    if (got < 0 && errno == EAGAIN) return false;
    if (got > 0) done.out.append(buf, static_cast<size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR) || done.out.size() >= bounds.output_limit)
      out.read.reset();
    return true;
  };
  std::string records;
  size_t taken = 0;
  std::optional<ContainedFailure> failed;
  std::optional<Record> finished;
  const auto take_records = [&] {
    for (; taken + sizeof(Record) <= records.size(); taken += sizeof(Record)) {
      Record r{};
      std::memcpy(&r, records.data() + taken, sizeof r);
      if (r.kind == Record::Done) finished = r;
      if (r.kind == Record::Isolated) done.own_namespace = true;
      const auto kind = r.kind == Record::Failed       ? ContainedFailure::Start
                        : r.kind == Record::Unshielded ? ContainedFailure::Unshielded
                                                       : ContainedFailure::Lost;
      if (!failed &&
          (r.kind == Record::Failed || r.kind == Record::Unshielded || r.kind == Record::Lost))
        failed = ContainedFailure{kind, r.value};
    }
  };
  const auto give_up = Clock::now() + bounds.time + bounds.stop_grace;
  bool abandoned = false;
  // The report ends when the keeper does, after everything it kept.
  while (report.read.valid()) {
    const auto now = Clock::now();
    if (now >= give_up) {
      abandoned = true;
      break;
    }
    pollfd polls[2] = {{report.read.get(), POLLIN, 0}, {out.read.get(), POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count();
    const int n =
        poll(polls, out.read.valid() ? 2 : 1, static_cast<int>(std::min<int64_t>(wait, 60000)));
    if (n < 0 && errno != EINTR) {
      abandoned = true;
      break;
    }
    if (n <= 0) continue;
    if (polls[0].revents != 0) {
      const ssize_t got = read(report.read.get(), buf, sizeof buf);
      if (got > 0) records.append(buf, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR)) report.read.reset();
      take_records();
    }
    if (out.read.valid() && polls[1].revents != 0) read_output();
  }
  // Everything that could write has ended: what is left is in the pipe. (A
  // stranger handed the pipe could keep it open; it is not waited for.)
  if (out.read.valid()) fcntl(out.read.get(), F_SETFL, fcntl(out.read.get(), F_GETFL) | O_NONBLOCK);
  while (!abandoned && out.read.valid() && read_output()) {
  }
  if (abandoned) {
    // Still unreaped, so the numbers below it are still its own, and its
    // group too.
    kill_child_tree(keeper);
    kill(-keeper, SIGKILL);
    kill(keeper, SIGKILL);
    reap_within(keeper, bounds.stop_grace);
    done.exit_code = 128 + SIGKILL;
    done.timed_out = true;
    return done;
  }
  // Whatever is left in the keeper's group (everything the program started,
  // where the keeper was ended from outside before it stopped it) ends
  // before the keeper is reaped: till then the group can be no one else's.
  kill(-keeper, SIGKILL);
  (void)reap(keeper);
  if (failed) return std::unexpected(*failed);
  // A keeper that ended without a word was ended from outside: the run
  // fails, though what the program started ended with the keeper's group or
  // namespace.
  if (!finished) return std::unexpected(ContainedFailure{ContainedFailure::Lost, ECHILD});
  done.exit_code = finished->value;
  done.timed_out = finished->timed_out != 0;
  return done;
}

}  // namespace orvo::os
