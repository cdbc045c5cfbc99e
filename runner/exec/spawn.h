// Running one shell command for the runner.
//   spawn_shell: starts the command for a shell kind in the work folder with
//     the cleaned environment (child_env, then clean_child_env), standard
//     input from /dev/null, both outputs captured up to the cap each (read
//     as they arrive, see pump.h), as the leader of a process group of its
//     own, recorded in the job table (jobs.h). A start failure comes back as a
//     finished ExecOut with exit 127 and the reason in stderr.
//   run_shell_command: spawn_shell, report the process id, wait up to the
//     timeout; past it the command is stopped (timed_out), or handed back
//     still running when the caller keeps it.
//   finish_command: the ExecOut of an ended (or stopped) command, after its
//     output readers ended or kOutputGrace (os/program.h) passed: past it,
//     something the command left behind holds the pipes, and the output is
//     taken as it stands.
//   wait_outputs: waits until both output pipes of a command ended.
//   kill_child: stops the command with everything it started.
//   poll_exit, reap_or_kill, take_outputs: single steps of the above.
// A RunningCommand that is dropped does not stop its process; the process
// is reaped once it has ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "os/program.h"
#include "remote/shell/shell.h"
#include "remote/wire/reply.h"
#include "runner/exec/capture.h"
#include "runner/exec/shell_rules.h"

namespace orvo::os {

using remote::wire::ExecOut;

struct ExitState {
  enum Kind { Running, Exited, NoCode } kind = Running;
  int32_t code = 0;  // with Exited; a death by signal N is 128 + N
};

struct ReaderSet;

class RunningCommand {
 public:
  RunningCommand() = default;
  RunningCommand(RunningCommand&& other) noexcept;
  RunningCommand& operator=(RunningCommand&& other) noexcept;
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;
  ~RunningCommand();

  pid_t pid = -1;
  int pidfd = -1;        // -1 where the kernel offers none
  bool has_job = false;  // leads its own group, registered in the job table
  std::shared_ptr<ReaderSet> readers;
  ExitState exit;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<OutputCapture> stdout_capture;
  std::shared_ptr<OutputCapture> stderr_capture;

 private:
  void release();
};

// Either the started command or, when it could not start, its result.
using Spawned = std::variant<RunningCommand, ExecOut>;
// Either finished, or still running past the timeout (keep_running only).
using CommandRun = std::variant<ExecOut, RunningCommand>;

Spawned spawn_shell(std::string_view command, const std::string& work_folder, remote::Shell kind,
                    size_t output_cap, const std::string& out_folder);

CommandRun run_shell_command(std::string_view command, const std::string& work_folder,
                             remote::Shell kind, std::chrono::nanoseconds timeout,
                             size_t output_cap, const std::string& out_folder, bool keep_running,
                             const std::function<void(uint32_t)>& on_started);

ExecOut finish_command(RunningCommand& cmd, bool timed_out);
// Waits up to `limit` until both output pipes ended, so that every byte the
// command wrote is in its captures; true when they have. A command without
// readers has nothing to wait for.
bool wait_outputs(const std::shared_ptr<ReaderSet>& readers, std::chrono::nanoseconds limit);
void kill_child(RunningCommand& cmd);

// Checks once, without blocking; true when the command has ended.
bool poll_exit(RunningCommand& cmd);
void reap_or_kill(RunningCommand& cmd);

struct CommandOutputs {
  std::string stdout_text;
  std::string stderr_text;
  bool truncated = false;
};
// What both captures hold now, without waiting.
CommandOutputs take_outputs(RunningCommand& cmd);

}  // namespace orvo::os
