// Running a program this computer has no reason to trust yet (a release
// before it is installed) to hear what it answers, with nothing of ours in
// its reach and nothing of its own left behind.
//   - A keeper process stands between us and the program, in a session of
//     its own (no controlling terminal). Where the system allows it, the
//     program runs in a process-id namespace of its own (inside a user
//     namespace of its own, where we are still ourselves, when this user
//     may not make one otherwise): its first process, which nothing in the
//     namespace can signal or stop, ends when the program ends, at the time
//     limit, or with the keeper, and the system then ends every process
//     left in the namespace, a daemon after setsid and a double fork too.
//   - Where the system refuses namespaces, the keeper is a child subreaper
//     with the program below it, so that whatever the program starts comes
//     back to the keeper when its parent ends; and since the program could
//     stop or kill its keeper, we are a child subreaper for the run too, and
//     stop whatever of it comes back to us.
//   - The program gets the environment given and nothing else, standard
//     input and error on the null device, standard output a pipe to us, and
//     no other descriptor; each of its processes may map at most `memory`
//     bytes, and it may start at most `more_processes` processes or threads
//     beyond those its user runs already (in a user namespace of its own,
//     beyond those in it; root is not held to that count).
//   - When the program ends, at the time limit, or when this process goes
//     away, everything left is stopped, and only then is the answer given:
//     what the program started never outlives the run.
//
//   auto r = os::run_contained("/tmp/x/orvo", {"--version"}, {{"PATH", "/usr/bin:/bin"}},
//                              {.time = 30s, .memory = 1 << 30, .more_processes = 64});
//
// A keeper that has not stopped everything `stop_grace` after the limit (it
// was stopped itself) is stopped with its whole tree, the run then counts as
// timed out. The error is the errno of a start that failed (the program's
// own exec failure among them), or of a keeper that could not do its work;
// ECHILD for a keeper that was ended before it could answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "os/program.h"

namespace orvo::os {

struct ContainedBounds {
  std::chrono::milliseconds time{0};
  uint64_t memory = 0;
  unsigned more_processes = 0;
  // Standard output past it is not read: the pipe is closed there.
  size_t output_limit = SIZE_MAX;
  std::chrono::milliseconds stop_grace{10000};
};

struct ContainedRun {
  int exit_code = 0;  // 128 + N for a program ended by signal N
  std::string out;
  bool timed_out = false;
  // Kept in a process-id namespace of its own (else among our processes).
  bool own_namespace = false;
};

std::expected<ContainedRun, int> run_contained(const std::string& path,
                                               const std::vector<std::string>& args,
                                               const EnvPairs& env, const ContainedBounds& bounds);

}  // namespace orvo::os
