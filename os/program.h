// Starting a program: the one place this program makes a child process.
// Every child is started the same way:
//   - the program is a path holding a '/', or a bare name found by
//     find_on_path (absolute PATH folders only; a name that is not found is
//     never handed to the system's own search);
//   - each argument on its own, no shell in between;
//   - in `folder` (empty: this process's current folder);
//   - with the environment given, else this process's;
//   - each standard stream from the null device, inherited, or a pipe;
//   - as the leader of a process group of its own unless asked otherwise
//     (a relaunch that shares the terminal stays in ours);
//   - one signal policy: nothing blocked, every signal at its default action.
//
//   auto child = os::start(program);   // the caller reads and waits
//   auto run = os::run(program, input, limit);
//       runs it to its end: the input written, both outputs read as they
//       arrive; at the limit it is stopped with its whole group (timed_out).
//       Output that something it started keeps open after it ended is read
//       for kOutputGrace more, then that group is stopped too.
// A group is only ever signalled while its leader has not been reaped, so
// the number cannot belong to a stranger that reused it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// How long the outputs may stay open after the program itself has ended.
inline constexpr std::chrono::seconds kOutputGrace{2};

struct Finished {
  int exit_code = 0;  // 128 + N for a program ended by signal N
  std::string out;    // what was read from the piped outputs
  std::string err;
  bool timed_out = false;  // stopped at the limit; the code is then of that stop
};

// Why a run has no outcome: the step that failed and the error number.
struct RunFailure {
  enum Step { Start, Read, Wait } step = Start;
  int error = 0;
};

// Runs the program to its end. With `input` standard input is a pipe that
// gets those bytes and is then closed; without a limit the run may take as
// long as the program does. Only piped outputs are collected.
std::expected<Finished, RunFailure> run(
    Program program, const std::optional<std::string>& input = std::nullopt,
    std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace orvo::os
