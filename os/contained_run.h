// Running a program this computer has no reason to trust yet (a release
// before it is installed) to hear what it answers, with nothing of ours in
// its reach and nothing of its own left behind.
//   - A keeper process stands between us and the program, in a session of
//     its own (no controlling terminal), and may not be traced; the program
//     runs in a session of its own below it. Where the system allows it,
//     the program runs in a process-id namespace of its own (inside a user
//     namespace of its own, where we are still ourselves, when this user
//     may not make one otherwise): its first process, which nothing in the
//     namespace can signal or stop, ends when the program ends, at the time
//     limit, or with the keeper, and the system then ends every process
//     left in the namespace, a daemon after setsid and a double fork too.
//   - Where the system refuses namespaces, the keeper is a child subreaper
//     with the program below it, so that whatever the program starts comes
//     back to the keeper when its parent ends, and the program runs under
//     a filter that keeps its hands off the keeper and off us
//     (os/keeper_filter.h): it can neither signal, stop, trace nor limit
//     either, nor reach into their memory by a call that names them.
//     Nothing of the run ever comes back to us, so nothing of ours is ever
//     taken for it: we signal no process but the keeper and, at the last
//     resort, those below it. Where the filter cannot be had either, the
//     program is not run. A limit there: a program run as root can escape
//     through the cgroup file system (end its keeper with cgroup.kill, move
//     what it started elsewhere), and what it started then outlives the run.
//   - Another limit: a program run as root (in a namespace too), or as our
//     user among our processes, may open our memory through /proc; no
//     filter can read a path.
//   - The program gets the environment given and nothing else, standard
//     input and error on the null device, standard output a pipe to us, and
//     no other descriptor; each of its processes may map at most `memory`
//     bytes, and it may have at most `more_processes` processes and threads
//     of its own (its first process among them) beyond those its user runs
//     already (in a user namespace of its own, beyond none; root is not
//     held to that count). The keepers do not count against it.
//   - When the program ends, at the time limit, or when this process goes
//     away, the keeper stops everything left, and only then is the answer
//     given: what the program started never outlives the run.
//
//   auto r = os::run_contained("/tmp/x/orvo", {"--version"}, {{"PATH", "/usr/bin:/bin"}},
//                              {.time = 30s, .memory = 1 << 30, .more_processes = 64});
//
// A keeper that has not stopped everything `stop_grace` after the limit (it
// was stopped from outside) is stopped with its whole tree; the run then
// counts as timed out, and the answer comes at the latest another
// `stop_grace` later: a keeper that does not end by then (frozen through a
// cgroup) is reaped by a thread of its own once it does. A failure says which step failed, with the
// errno: the start (the program's own exec failure among them), the filter (nothing was run), or
// the keeper, which was ended from outside before it answered (ECHILD) or could not stop
// everything: then what the program started may still run, and is left alone, since nothing tells
// it apart from the processes of others.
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

struct ContainedFailure {
  enum Kind { Start, Unshielded, Lost } kind = Start;
  int error = 0;
};

std::expected<ContainedRun, ContainedFailure> run_contained(const std::string& path,
                                                            const std::vector<std::string>& args,
                                                            const EnvPairs& env,
                                                            const ContainedBounds& bounds);

}  // namespace orvo::os
