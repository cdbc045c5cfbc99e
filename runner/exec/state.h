// The executor's state, shared by the poll loop and every job thread of one
// runner: the work folder, the runner's description, the mode, the rules and
// the tables of what commands of this runner started.
//
//   auto state = exec::new_state(files::workspace_paths(root).value(), info,
//                                remote::Mode::Auto, {});
//   state->say = [](std::string_view line) { ... };   // before sharing it
//   remote::Mode m = exec::current_mode(*state);
//
// Every table is a guarded value with a lock of its own (base/guarded.h);
// callers take one lock at a time, copy or change what they need and let it
// go. Nothing here is held while a command, git, a file operation or the
// network runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "remote/approval/allow_rules.h"
#include "remote/approval/perm.h"
#include "remote/wire/mode.h"
#include "remote/wire/records.h"
#include "remote/wire/runner_info.h"
#include "runner/files/paths.h"

namespace snapshot::local {
struct SnapshotContext;
}

namespace orvo::bg {
struct BgTable;  // the background commands' table, kept by that module
}

namespace orvo::exec {

inline constexpr size_t kStoppedRunsKept = 256;

// Background commands that passed the limits and are not yet in the table.
struct BgReserved {
  size_t all = 0;
  std::map<int64_t, size_t> by_conversation;
};

struct RunnerState {
  RunnerState();
  ~RunnerState();

  files::WorkspacePaths paths;
  remote::wire::RunnerInfo info;
  std::vector<remote::AllowRule> allow;
  std::string run_folder;
  std::vector<std::string> own_names;
  std::string snapshot_dir;
  // Notes for the person at the runner; called from many threads at once.
  std::function<void(std::string_view)> say;

  // Each table is reached only under its own lock (base/guarded.h).
  Guarded<std::vector<remote::wire::Rule>> remembered;
  Guarded<std::map<int64_t, std::vector<uint32_t>>> running;  // run id -> process ids
  // Commands counted against the limits from the moment they pass the check
  // until they end (foreground) or are listed in the background table; the
  // background count is only changed with the table's lock held first.
  Guarded<size_t> foreground_taken{0};
  Guarded<BgReserved> bg_reserved;
  Guarded<std::set<std::string>> created;  // containers and volumes our commands made
  Guarded<std::deque<int64_t>> stopped;    // newest last, at most kStoppedRunsKept
  Guarded<remote::wire::PermSet> rules;
  Guarded<std::shared_ptr<bg::BgTable>> bg;
  Guarded<remote::Mode> mode{remote::Mode::Auto};
  // The folder's snapshot service, made by the first snapshot operation.
  std::once_flag snapshot_once;
  std::unique_ptr<snapshot::local::SnapshotContext> snapshot;
};

std::shared_ptr<RunnerState> new_state(files::WorkspacePaths paths, remote::wire::RunnerInfo info,
                                       remote::Mode mode, std::vector<remote::AllowRule> allow);

// This process's command line joined by spaces, then the path of the running
// executable when it can be read.
std::vector<std::string> own_process_names();

remote::Mode current_mode(RunnerState& state);
void set_mode(RunnerState& state, remote::Mode mode);
// Sets the mode to `hint` when that is lower; gives whether it changed.
bool lower_mode(RunnerState& state, remote::Mode hint);
remote::wire::PermSet rules_snapshot(RunnerState& state);
// Whether rule patterns are matched without regard to case (the Windows
// shells' folders), and the path rules for one action ("read", "edit") over a
// path as an operation gives it, on a copy of the rules in force.
bool rules_fold_case(const RunnerState& state);
remote::perm::PermVerdict check_path_rule(RunnerState& state, std::string_view action,
                                          std::string_view path);
bool any_command_running(RunnerState& state);
// Every process id of the running-command map, run after run, each run's ids
// in their order; the caller holds the lock of `running` or owns the map.
std::vector<uint32_t> collect_job_ids(const std::map<int64_t, std::vector<uint32_t>>& running);
bool run_stopped(RunnerState& state, int64_t run_id);
// Adds a run to the stopped runs, dropping the oldest past the bound.
void note_stopped_run(RunnerState& state, int64_t run_id);
// Marks the run stopped (later commands, writes, fetches and browser actions
// of it are refused) and stops its foreground commands with their process
// trees; gives how many were stopped or had already ended.
size_t cancel_run(RunnerState& state, int64_t run_id);
// Stops every command this runner started, background commands first, each
// with its whole process tree, and empties the table of foreground commands;
// gives how many were stopped.
size_t stop_all_commands(RunnerState& state);
using HeldBgTable = Guarded<std::shared_ptr<bg::BgTable>>::Locked;
// The background commands' table, made when missing; only with its lock held.
bg::BgTable& bg_table(const HeldBgTable& held);
// The snapshot context of the work folder, made once whichever thread asks
// first; the data and configuration folders are left out of its scans.
const snapshot::local::SnapshotContext& snapshot_context(RunnerState& state);

}  // namespace orvo::exec
