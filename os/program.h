// Starting a program: the one place this program makes a child process.
// Every child is started the same way:
//   - the program is a path holding a '/', or a bare name found by
//     find_on_path (absolute PATH folders only; a name that is not found is
//     never handed to the system's own search);
//   - each argument on its own, no shell in between;
//   - in `folder` (empty: this process's current folder);
//   - with the environment given, else this process's;
//   - each standard stream from the null device, inherited, or a pipe, and
//     no other descriptor of this process (closed in the child whatever its
//     flag), but those a detached start is asked to pass on;
//   - as the leader of a process group of its own unless asked otherwise
//     (a relaunch that shares the terminal stays in ours);
//   - one signal policy: nothing blocked, every signal at its default action.
// A detached start (start_detached) is the one kind that is not our child.
//
//   auto child = os::start(program);   // the caller reads and waits
//   auto run = os::run(program, {.input = bytes, .limit = 30s});
//       runs it to its end: the input written, the outputs read as they
//       arrive; at the limit it is stopped with everything it started
//       (timed_out). Output that something it started keeps open after it
//       ended is read for the output grace more, then its group is stopped.
// A group is only ever signalled while its leader has not been reaped, so
// the number cannot belong to a stranger that reused it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace orvo::os {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

enum class Stream { Null, Inherit, Pipe };

struct Program {
  std::string path{};
  std::vector<std::string> args{};  // after the program name
  std::string folder{};
  std::optional<EnvPairs> env{};
  Stream in = Stream::Null;
  Stream out = Stream::Pipe;
  Stream err = Stream::Pipe;
  bool own_group = true;
};

// A started program, not yet reaped: the parent's ends of the pipes asked for.
struct Child {
  pid_t pid = -1;
  fdio::Fd in, out, err;
};

// The started child, or the error number of the failed start (ENOENT for a
// bare name that find_on_path does not find).
std::expected<Child, int> start(const Program& program);

// For the caller of start: writes to a child's pipe without the broken-pipe
// signal (blocked on this thread for the call, one the write raised taken
// back); as write(2), with EPIPE when the child has closed its end.
ssize_t write_quietly(int fd, const char* data, size_t size);
// Waits for the child and reaps it: its exit code (128 + N for a signal N),
// or the error number of the wait.
std::expected<int, int> reap(pid_t pid);

// A program that may outlive this process (a browser): argv[0] is a path
// (PATH is not searched), run in a new session and process group with no
// controlling terminal, standard streams on /dev/null, every signal at its
// default, and no other descriptor inherited than those of `pass`, which it
// gets at 3, 4, ... in their order (the caller's copies stay as they were).
// The started process is not this process's child and no handle of it is
// kept. Its process id, or the system's reason it could not start.
Result<pid_t> start_detached(const std::vector<std::string>& argv,
                             const std::vector<int>& pass = {});

// How long the outputs may stay open after the program itself has ended.
inline constexpr std::chrono::milliseconds kOutputGrace{2000};

struct RunOptions {
  // Written to standard input, which is then closed; none: standard input as
  // the program says. The text must outlive the run.
  std::optional<std::string_view> input = std::nullopt;
  // Past it the program is stopped with everything it started; none: no limit.
  std::optional<std::chrono::milliseconds> limit = std::nullopt;
  // Standard output past it is not read: the pipe is closed there.
  size_t output_limit = SIZE_MAX;
  // How long the outputs are read after the program ended.
  std::chrono::milliseconds output_grace = kOutputGrace;
  // How often the end is checked where the kernel offers no process descriptor.
  std::chrono::milliseconds poll_step{20};
};

struct Finished {
  int exit_code = 0;  // 128 + N for a program ended by signal N
  std::string out;    // what was read from the piped outputs
  std::string err;
  bool timed_out = false;     // stopped at the limit; the code is then of that stop
  bool outputs_ended = true;  // false when an output was still open at the end of the grace
};

// Why a run has no outcome: the step that failed and the error number.
struct RunFailure {
  enum Step { Start, Read, Wait } step = Start;
  int error = 0;
};

// Runs the program to its end; only piped outputs are collected. At the
// limit the program is stopped with its whole tree: its group, and every
// descendant that left the group, frozen first so that none escapes.
std::expected<Finished, RunFailure> run(Program program, const RunOptions& options = {});

}  // namespace orvo::os
