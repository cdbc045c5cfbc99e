#include "runner/exec/spawn.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <mutex>
#include <thread>

#include "base/thread.h"
#include "os/jobs.h"
#include "os/lookup.h"
#include "os/proc.h"
#include "os/program.h"
#include "os/shellenv.h"
#include "runner/exec/pump.h"

namespace orvo::os {

// The output readers of one command: how many of its pipes are still open.
// It may outlive the command when some process that outlived the command
// still holds a pipe.
struct ReaderSet {
  std::mutex mu;
  std::condition_variable ended;
  int running = 0;
};

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest sleep between two exit checks where no pidfd can be waited on.
constexpr auto kPollStep = 20ms;

uint64_t elapsed_ms(Clock::time_point since) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The system's reason for an error number, as start failures quote it.
std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

ExecOut start_failure(std::string_view reason, const std::string& work_folder,
                      Clock::time_point started) {
  ExecOut out;
  out.exit = 127;
  // No working-folder length limit applies to a process start here.
  out.stderr_text = start_failure_message(reason, work_folder, false);
  out.elapsed_ms = elapsed_ms(started);
  return out;
}

// Starts the program; the child, or the error number.
std::expected<Child, int> start_process(const ShellProgram& prog, const std::string& work_folder,
                                        const EnvPairs& env) {
  // A name without a folder would be looked for relative to the work folder:
  // never run a program from there by accident.
  if (prog.program.find('/') == std::string::npos) return std::unexpected(ENOENT);
  return start(Program{.path = prog.program,
                       .args = prog.args,
                       .folder = work_folder,
                       .env = env,
                       .in = Stream::Null,
                       .out = Stream::Pipe,
                       .err = Stream::Pipe});
}

Result<void> start_reader(const std::shared_ptr<ReaderSet>& readers,
                          const std::shared_ptr<OutputCapture>& capture, int fd) {
  {
    std::lock_guard lock(readers->mu);
    ++readers->running;
  }
  const auto ended = [readers] {
    std::lock_guard lock(readers->mu);
    --readers->running;
    readers->ended.notify_all();
  };
  Result<void> started = pump_pipe(fd, capture, ended);
  if (!started) ended();
  return started;
}

ExitState exit_from(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ExitState::Exited, info.si_status};
  return {ExitState::Exited, 128 + info.si_status};
}

// Waits until the process ended, without reaping it; false on an error.
bool wait_ended(pid_t pid, siginfo_t& info) {
  for (;;) {
    info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Sleeps until the process may have ended or `limit` has passed.
void wait_a_while(const RunningCommand& cmd, Clock::duration limit) {
  if (cmd.pidfd >= 0) {
    pollfd p{cmd.pidfd, POLLIN, 0};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    ppoll(&p, 1, &ts, nullptr);
    return;
  }
  std::this_thread::sleep_for(std::min<Clock::duration>(limit, kPollStep));
}

}  // namespace

Spawned spawn_shell(std::string_view command, const std::string& work_folder, remote::Shell kind,
                    size_t output_cap, const std::string& out_folder) {
  const ShellProgram prog = shell_program(kind, command, find_exe);
  const EnvPairs env = clean_child_env(child_env(), out_folder, kHostPathStyle);
  const Clock::time_point started = Clock::now();

  auto out_capture = new_capture(output_cap);
  if (!out_capture) return start_failure(out_capture.error().render(), work_folder, started);
  auto child = start_process(prog, work_folder, env);
  if (!child) return start_failure(os_error(child.error()), work_folder, started);
  const pid_t pid = child->pid;

  RunningCommand cmd;
  cmd.pid = pid;
  cmd.pidfd = open_pidfd(pid);
  cmd.started = started;
  const auto stat = read_proc_stat(pid);
  register_job(pid, stat ? stat->start_time : 0);
  cmd.has_job = true;
  cmd.stdout_capture = std::move(*out_capture);
  cmd.stderr_capture = std::make_shared<OutputCapture>(output_cap);
  cmd.readers = std::make_shared<ReaderSet>();
  Result<void> out_read = start_reader(cmd.readers, cmd.stdout_capture, child->out.release());
  Result<void> err_read = start_reader(cmd.readers, cmd.stderr_capture, child->err.release());
  if (!out_read || !err_read) {
    // A command whose output nobody reads would run blind and could block on
    // a full pipe: it is stopped at once and reported as not started.
    kill_child(cmd);
    return start_failure((out_read ? err_read : out_read).error().render(), work_folder, started);
  }
  return cmd;
}

CommandRun run_shell_command(std::string_view command, const std::string& work_folder,
                             remote::Shell kind, std::chrono::nanoseconds timeout,
                             size_t output_cap, const std::string& out_folder, bool keep_running,
                             const std::function<void(uint32_t)>& on_started) {
  Spawned spawned = spawn_shell(command, work_folder, kind, output_cap, out_folder);
  if (auto* failed = std::get_if<ExecOut>(&spawned)) return std::move(*failed);
  RunningCommand cmd = std::get<RunningCommand>(std::move(spawned));
  if (on_started) on_started(static_cast<uint32_t>(cmd.pid));
  for (;;) {
    // The state is asked before the clock, so a command that has ended by
    // now is never reported as timed out.
    if (poll_exit(cmd)) return finish_command(cmd, false);
    const Clock::duration spent = Clock::now() - cmd.started;
    if (spent >= timeout) {
      if (keep_running) return cmd;
      kill_child(cmd);
      return finish_command(cmd, true);
    }
    wait_a_while(cmd, timeout - spent);
  }
}

bool poll_exit(RunningCommand& cmd) {
  if (cmd.exit.kind != ExitState::Running) return true;
  siginfo_t info{};
  int rc;
  do rc = waitid(P_PID, static_cast<id_t>(cmd.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    cmd.exit = {ExitState::NoCode, 0};
    return true;
  }
  if (info.si_pid == 0) return false;
  cmd.exit = exit_from(info);
  return true;
}

bool wait_outputs(const std::shared_ptr<ReaderSet>& readers, std::chrono::nanoseconds limit) {
  if (!readers) return true;
  std::unique_lock lock(readers->mu);
  return readers->ended.wait_for(lock, limit, [&] { return readers->running == 0; });
}

ExecOut finish_command(RunningCommand& cmd, bool timed_out) {
  // A reader still running at the deadline is left to itself: some process
  // that outlived the command holds its pipe.
  wait_outputs(cmd.readers, kOutputGrace);
  CommandOutputs outputs = take_outputs(cmd);
  ExecOut out;
  if (cmd.exit.kind == ExitState::Exited) out.exit = cmd.exit.code;
  out.stdout_text = std::move(outputs.stdout_text);
  out.stderr_text = std::move(outputs.stderr_text);
  out.truncated = outputs.truncated;
  out.timed_out = timed_out;
  out.elapsed_ms = elapsed_ms(cmd.started);
  return out;
}

CommandOutputs take_outputs(RunningCommand& cmd) {
  CommandOutputs out;
  if (cmd.stdout_capture) {
    CollectedOutput c = collect_child_output(*cmd.stdout_capture);
    out.stdout_text = std::move(c.text);
    out.truncated = c.truncated;
  }
  if (cmd.stderr_capture) {
    CollectedOutput c = collect_child_output(*cmd.stderr_capture);
    out.stderr_text = std::move(c.text);
    out.truncated = out.truncated || c.truncated;
  }
  return out;
}

void kill_child(RunningCommand& cmd) {
  if (cmd.pid < 0) return;
  // The tree is walked before anything dies: once a parent is gone, its
  // children can no longer be found through it.
  kill_process_tree(static_cast<uint32_t>(cmd.pid));
  // Ours and not yet reaped, so the id is still this process.
  kill(cmd.pid, SIGKILL);
  siginfo_t info;
  wait_ended(cmd.pid, info);
  if (cmd.exit.kind == ExitState::Running) cmd.exit = {ExitState::NoCode, 0};
}

void reap_or_kill(RunningCommand& cmd) {
  if (!poll_exit(cmd)) kill_child(cmd);
}

RunningCommand::RunningCommand(RunningCommand&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      pidfd(std::exchange(other.pidfd, -1)),
      has_job(std::exchange(other.has_job, false)),
      readers(std::move(other.readers)),
      exit(other.exit),
      started(other.started),
      stdout_capture(std::move(other.stdout_capture)),
      stderr_capture(std::move(other.stderr_capture)) {}

RunningCommand& RunningCommand::operator=(RunningCommand&& other) noexcept {
  if (this != &other) {
    release();
    pid = std::exchange(other.pid, -1);
    pidfd = std::exchange(other.pidfd, -1);
    has_job = std::exchange(other.has_job, false);
    readers = std::move(other.readers);
    exit = other.exit;
    started = other.started;
    stdout_capture = std::move(other.stdout_capture);
    stderr_capture = std::move(other.stderr_capture);
  }
  return *this;
}

RunningCommand::~RunningCommand() {
  release();
}

void RunningCommand::release() {
  if (pid < 0) return;
  const pid_t id = std::exchange(pid, -1);
  const int fd = std::exchange(pidfd, -1);
  const auto close_and_reap = [id, fd] {
    close_job(id, [id] { waitpid(id, nullptr, 0); });
    if (fd >= 0) close(fd);
  };
  siginfo_t info{};
  const bool ended =
      waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != 0;
  if (ended) {
    close_and_reap();
    return;
  }
  // Still running: it keeps its entry (so a cancel can still stop it) until
  // it ends, and is reaped then. Without a thread the process stays
  // unreaped; its id is then never reused, which is the safe way to fail.
  (void)orvo::start_detached("끝난 명령 거두기", [id, close_and_reap] {
    siginfo_t done;
    wait_ended(id, done);
    close_and_reap();
  });
}

}  // namespace orvo::os
