// Running a program this computer has no reason to trust yet (a release
// before it is installed) to hear what it answers, with nothing of ours in
// its reach and nothing of its own left behind.
//   - A keeper process stands between us and the program, in a session of
//     its own (no controlling terminal), and may not be traced. Where the
//     system allows it, the program runs in a session of its own below it,
//     in a process-id namespace of its own (inside a user
//     namespace of its own, where we are still ourselves, when this user
//     may not make one otherwise): its first process, which nothing in the
//     namespace can signal or stop, ends when the program ends, at the time
//     limit, or with the keeper, and the system then ends every process
//     left in the namespace, a daemon after setsid and a double fork too.
//   - Where the system refuses namespaces, the keeper is a child subreaper
//     with the program below it, so that whatever the program starts comes
//     back to the keeper when its parent ends, and the program runs in the
//     keeper's session and process group, which it may not leave, under a
//     filter that keeps its hands off every process but its own
//     (os/keeper_filter.h): it can signal, stop, trace or limit none, nor
//     reach into another's memory by a call, whatever number it names. The
//     keeper's group is ours until we reap the keeper: should the keeper be
//     ended from outside (by another process of its user, which the program
//     may reach as it reaches the user's files), we end that group, and
//     what the program started with it, before we reap. We signal no
//     process but the keeper, its group and, at the last resort, those
//     below it. Where the filter cannot be had either, the program is not
//     run.
//   - The program has no capability, run as root too, and while a check
//     runs we may not be traced: neither we nor the keeper (which never may)
//     can then be traced, nor our memory opened through /proc, by the
//     program. In every way it may read a terminal but neither change one
//     nor act on one (os/keeper_filter.h): ours, opened by its path, is not
//     resized, set or fed input. What it can still reach is what its user
//     can: the user's files, and through them the user's processes that no
//     filter holds; run as root, root's files, our own /proc files among
//     them (our score for the memory-pressure killer, our session's
//     processor share). Where no namespace can be had it may send no
//     signal at all, not even to what it started.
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
// errno: the start (the program's own exec failure among them), the filters (nothing was run), or
// the keeper, which was ended from outside before it answered (ECHILD) or could not stop
// everything: then what the program started was ended with the keeper's group or namespace (what
// it had others start for it is out of reach).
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
