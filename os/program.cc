#include "os/program.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/before_exec.h"
#include "os/jobs.h"
#include "os/lookup.h"

extern char** environ;

namespace orvo::os {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The parent's end of a pipe for one standard stream, or none.
struct StreamEnds {
  fdio::Fd parent;
  fdio::Fd child;
};

bool open_stream(Stream kind, bool child_reads, StreamEnds& ends) {
  if (kind != Stream::Pipe) return true;
  fdio::Pipe pipe;
  if (!pipe.open()) return false;
  ends.parent = std::move(child_reads ? pipe.write : pipe.read);
  ends.child = std::move(child_reads ? pipe.read : pipe.write);
  return true;
}

void add_stream(posix_spawn_file_actions_t& actions, Stream kind, const StreamEnds& ends,
                int target) {
  if (kind == Stream::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, ends.child.get(), target);
  } else if (kind == Stream::Null) {
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                     target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
}

// Whether the child has ended, without reaping it; an error counts as ended.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  int rc;
  do rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  while (rc != 0 && errno == EINTR);
  return rc != 0 || info.si_pid != 0;
}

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

// Gives `fd` a number of at least `floor`, close-on-exec; -1 when it cannot.
int move_up(int fd, int floor) {
  return fcntl(fd, F_DUPFD_CLOEXEC, floor);
}

// `pass` holds `count` descriptors that go to 3, 4, ... in order; `moved`
// has room for as many.
[[noreturn]] void run_detached(char* const* argv, int report_fd, int null_fd, const int* pass,
                               int* moved, int count) {
  if (setsid() < 0) {
    report(report_fd, Report::Failed, errno);
    _exit(127);
  }
  report(report_fd, Report::Started, static_cast<int>(getpid()));
  // Everything still needed goes above the places of the passed descriptors
  // first, so that putting one in its place never overwrites another (or the
  // report pipe, or the null device).
  const int above = STDERR_FILENO + 1 + count;
  const int report_up = move_up(report_fd, above);
  const int null_up = move_up(null_fd, above);
  bool moved_all = report_up >= 0 && null_up >= 0;
  for (int i = 0; i < count && moved_all; ++i)
    moved_all = (moved[i] = move_up(pass[i], above)) >= 0;
  if (!moved_all) {
    report(report_up >= 0 ? report_up : report_fd, Report::Failed, errno);
    _exit(127);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(null_up, fd) < 0) {
      report(report_up, Report::Failed, errno);
      _exit(127);
    }
  }
  // dup2 gives the copy no close-on-exec: these stay open in the program.
  for (int i = 0; i < count; ++i) {
    if (dup2(moved[i], STDERR_FILENO + 1 + i) < 0) {
      report(report_up, Report::Failed, errno);
      _exit(127);
    }
  }
  default_signals();
  // Every other descriptor closes when the program starts; the report pipe
  // with them, which tells the parent the start went well.
  close_at_exec_from(above);
  execv(argv[0], argv);
  report(report_up, Report::Failed, errno);
  _exit(127);
}

}  // namespace

// Writes to a pipe without the broken-pipe signal: it is blocked on this
// thread for the call, and one the write itself raised is taken back.
ssize_t write_quietly(int fd, const char* data, size_t size) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const ssize_t n = ::write(fd, data, size);
  const int err = errno;
  if (n < 0 && err == EPIPE && !was_pending) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

// Reaps the child; its exit code, or the error number of the wait.
std::expected<int, int> reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::expected<Child, int> start(const Program& program) {
  std::string path = program.path;
  if (path.find('/') == std::string::npos) {
    auto found = find_on_path(path);
    if (!found) return std::unexpected(ENOENT);
    path = std::move(*found);
  }

  StreamEnds in, out, err;
  if (!open_stream(program.in, true, in) || !open_stream(program.out, false, out) ||
      !open_stream(program.err, false, err)) {
    return std::unexpected(errno);
  }

  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> args = program.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (program.env) {
    env_text.reserve(program.env->size());
    for (const auto& [name, value] : *program.env) env_text.push_back(name + "=" + value);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  add_stream(actions, program.in, in, STDIN_FILENO);
  add_stream(actions, program.out, out, STDOUT_FILENO);
  add_stream(actions, program.err, err, STDERR_FILENO);
  if (!program.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, program.folder.c_str());
  // A descriptor of this process that is not close-on-exec (a library's)
  // closes in the child too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (program.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  // Nothing blocked, and every signal this process handles or ignores (such
  // as SIGPIPE) back at its default: what a freshly started program expects.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  Child child;
  // Known as ours before anyone could take it for an orphan that came back.
  const std::unique_lock starting = child_starts();
  const int rc = posix_spawn(&child.pid, path.c_str(), &actions, &attr, argv.data(),
                             program.env ? envp.data() : environ);
  if (rc == 0) note_started_child(starting, child.pid);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(rc);
  child.in = std::move(in.parent);
  child.out = std::move(out.parent);
  child.err = std::move(err.parent);
  return child;
}

std::expected<Finished, RunFailure> run(Program program, const RunOptions& options) {
  const std::optional<std::string_view>& input = options.input;
  const std::optional<std::chrono::milliseconds>& limit = options.limit;
  if (input) program.in = Stream::Pipe;
  auto started = start(program);
  if (!started) return std::unexpected(RunFailure{RunFailure::Start, started.error()});
  Child child = std::move(*started);
  const pid_t pid = child.pid;
  const fdio::Fd pidfd(open_pidfd(pid));

  std::string_view to_write = input.value_or(std::string_view());
  if (child.in.valid()) {
    if (to_write.empty()) {
      child.in.reset();
    } else {
      fcntl(child.in.get(), F_SETFL, fcntl(child.in.get(), F_GETFL) | O_NONBLOCK);
    }
  }

  Finished done;
  int read_error = 0;
  bool ended = false;
  bool left_open = false;
  const std::optional<Clock::time_point> deadline =
      limit ? std::optional(Clock::now() + *limit) : std::nullopt;
  std::optional<Clock::time_point> stop_reading = deadline;

  for (;;) {
    if (!ended && has_ended(pid)) {
      ended = true;
      // Nobody reads the input any more.
      child.in.reset();
      const auto grace = Clock::now() + options.output_grace;
      stop_reading = deadline ? std::min(*deadline, grace) : grace;
    }
    const bool reading = child.out.valid() || child.err.valid();
    if (ended && !reading) break;
    const auto now = Clock::now();
    if (stop_reading && now >= *stop_reading) {
      if (ended) {
        left_open = reading;
      } else {
        done.timed_out = true;
      }
      break;
    }

    // Wait for output, room for input, or the end of the program.
    pollfd polls[4];
    int count = 0;
    const auto watch = [&](int fd, short events) {
      polls[count++] = pollfd{fd, events, 0};
      return count - 1;
    };
    const int in_at = child.in.valid() ? watch(child.in.get(), POLLOUT) : -1;
    const int out_at = child.out.valid() ? watch(child.out.get(), POLLIN) : -1;
    const int err_at = child.err.valid() ? watch(child.err.get(), POLLIN) : -1;
    if (!ended && pidfd.valid()) watch(pidfd.get(), POLLIN);
    auto wait = stop_reading ? *stop_reading - now : Clock::duration(std::chrono::hours(1));
    if (!ended && !pidfd.valid()) wait = std::min<Clock::duration>(wait, options.poll_step);
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    const int n = poll(polls, static_cast<nfds_t>(count), static_cast<int>(wait_ms));
    if (n < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    if (in_at >= 0 && polls[in_at].revents != 0) {
      const ssize_t put =
          write_quietly(child.in.get(), to_write.data(), std::min<size_t>(to_write.size(), 65536));
      if (put > 0) to_write.remove_prefix(static_cast<size_t>(put));
      // All written, or the program stopped reading: its input ends here.
      if (to_write.empty() || (put < 0 && errno != EAGAIN && errno != EINTR)) child.in.reset();
    }
    for (const auto& [at, fd, text] :
         {std::tuple{out_at, &child.out, &done.out}, std::tuple{err_at, &child.err, &done.err}}) {
      if (at < 0 || polls[at].revents == 0) continue;
      char buf[65536];
      const size_t room = fd == &child.out ? options.output_limit - text->size() : sizeof buf;
      const ssize_t got = ::read(fd->get(), buf, std::min(sizeof buf, room));
      if (got > 0) {
        text->append(buf, static_cast<size_t>(got));
        // Standard output past the limit is not read.
        if (fd == &child.out && text->size() >= options.output_limit) fd->reset();
      } else if (got == 0) {
        fd->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        read_error = errno;
        fd->reset();
      }
    }
    if (read_error) break;
  }

  // Still unreaped here, so the ids are still this program's: at the limit
  // it is stopped with its whole tree (while it runs its descendants can be
  // found); after its end, what is left of its group.
  if (done.timed_out || read_error) {
    if (!program.own_group || !kill_child_tree(pid)) kill(pid, SIGKILL);
  } else if (left_open && program.own_group) {
    kill(-pid, SIGKILL);
  }
  done.outputs_ended = !left_open;
  child.in.reset();
  const auto code = reap(pid);
  if (!code) return std::unexpected(RunFailure{RunFailure::Wait, code.error()});
  if (read_error) return std::unexpected(RunFailure{RunFailure::Read, read_error});
  done.exit_code = *code;
  return done;
}

Result<pid_t> start_detached(const std::vector<std::string>& argv, const std::vector<int>& pass) {
  if (argv.empty()) return fail(std::strerror(EINVAL));
  // Filled in the started process only: nothing is allocated there.
  std::vector<int> moved(pass.size(), -1);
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
  // system's reaper (or of this process, when it is a subreaper: then it is
  // let go, never stopped as a leftover), so it outlives this process.
  const std::unique_lock starting = child_starts();
  const pid_t between = fork();
  if (between == 0) {
    close(pipe_fds[0]);
    const pid_t program = fork();
    if (program == 0)
      run_detached(args.data(), pipe_fds[1], null_fd, pass.data(), moved.data(),
                   static_cast<int>(pass.size()));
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
  note_let_go(starting, *pid);
  return *pid;
}

}  // namespace orvo::os
