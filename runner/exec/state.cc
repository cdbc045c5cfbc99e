/*
 * Builds the state that the threads of a runner share and gives the operations on it: mode, path
 * rules, stopped runs, running commands and snapshots. Each function takes the lock of the one
 * table it needs and lets it go before taking another. Stopping commands follows the same pattern:
 * process ids are taken out of the table under its lock, and the kills come after the release. A
 * path check works on a copy of the rules, so no lock is held while the file system is asked where
 * links lead.
 */
#include "runner/exec/state.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <utility>

#include "os/folders.h"
#include "os/jobs.h"
#include "os/proc.h"
#include "runner/exec/bg.h"
#include "snapshot/local/context.h"

namespace orvo::exec {

std::vector<std::string> own_process_names() {
  std::vector<std::string> names;
  // The command line with its arguments joined by blanks.
  std::string line;
  const auto args = os::read_command_line(getpid());
  // Without a command line the loop adds nothing, yet the empty string is still listed, so the
  // first entry is the command line in either case.
  for (size_t i = 0; args && i < args->size(); ++i) line += (i ? " " : "") + (*args)[i];
  names.push_back(std::move(line));
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no terminating zero and cuts a long path silently; a result that fills the
  // buffer may be cut, so it is dropped.
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) names.emplace_back(buf, static_cast<size_t>(n));
  return names;
}

// Defined here, where the snapshot context is a complete type: the header only declares it, and
// the unique_ptr member needs the full type to destroy it.
RunnerState::RunnerState() = default;
RunnerState::~RunnerState() = default;

std::shared_ptr<RunnerState> new_state(files::WorkspacePaths paths, remote::wire::RunnerInfo info,
                                       remote::Mode mode, std::vector<remote::AllowRule> allow) {
  auto state = std::make_shared<RunnerState>();
  state->paths = std::move(paths);
  state->info = std::move(info);
  state->allow = std::move(allow);
  state->run_folder = os::make_run_dir();
  state->own_names = own_process_names();
  state->snapshot_dir = os::join_path(os::data_dir(), "snapshot");
  state->say = [](std::string_view line) {
    // One write per line so lines of parallel jobs do not mix.
    std::string whole(line);
    whole.push_back('\n');
    std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    std::cout.flush();
  };
  *state->mode.lock() = mode;
  *state->bg.lock() = std::make_shared<bg::BgTable>();
  return state;
}

remote::Mode current_mode(RunnerState& state) {
  return *state.mode.lock();
}

void set_mode(RunnerState& state, remote::Mode mode) {
  *state.mode.lock() = mode;
}

bool lower_mode(RunnerState& state, remote::Mode hint) {
  // One lock covers the comparison and the change, so two callers at once cannot raise the mode
  // again; an equal hint changes nothing.
  auto mode = state.mode.lock();
  if (hint >= *mode) return false;
  *mode = hint;
  return true;
}

remote::wire::PermSet rules_snapshot(RunnerState& state) {
  return *state.rules.lock();
}

bool rules_fold_case(const RunnerState& state) {
  return state.info.shell != remote::Shell::Sh;
}

namespace {

// The path with every link on the way followed (the part that does not
// exist yet as written), or none when that changes nothing.
std::optional<std::string> resolved_path(const std::string& folder, std::string_view path) {
  std::string text(path);
  std::ranges::replace(text, '\\', '/');
  std::filesystem::path given(text);
  if (given.is_relative()) given = std::filesystem::path(folder) / given;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(given, ec);
  // With folder /w and a link /w/out to /srv, "out\x" gives /srv/x, while "a/../b" without links
  // equals its normal form and gives none. On an error too, only the path as written is judged.
  if (ec || real == given.lexically_normal()) return std::nullopt;
  return real.string();
}

}  // namespace

remote::perm::PermVerdict check_path_rule(RunnerState& state, std::string_view action,
                                          std::string_view path) {
  using Kind = remote::perm::PermVerdict::Kind;
  // Both checks use this one copy, so a change of rules in between cannot split the verdict.
  const remote::wire::PermSet rules = rules_snapshot(state);
  const bool fold = rules_fold_case(state);
  remote::perm::PermVerdict given =
      remote::perm::check_path_rules(rules, action, state.info.folder, path, fold);
  if (given.kind == Kind::Denied) return given;
  // A link must not lead past a rule: the place it leads to is tested too.
  const std::optional<std::string> real = resolved_path(state.info.folder, path);
  if (!real) return given;
  remote::perm::PermVerdict behind =
      remote::perm::check_path_rules(rules, action, state.info.folder, *real, fold);
  // The stricter verdict wins: denied, then ask, then the one for the path as written.
  if (behind.kind == Kind::Denied) return behind;
  if (given.kind == Kind::Ask) return given;
  if (behind.kind == Kind::Ask) return behind;
  return given;
}

bool any_command_running(RunnerState& state) {
  auto running = state.running.lock();
  // A run whose list of processes is empty does not count as running.
  return std::ranges::any_of(*running, [](const auto& run) { return !run.second.empty(); });
}

bool run_stopped(RunnerState& state, int64_t run_id) {
  auto stopped = state.stopped.lock();
  return std::ranges::find(*stopped, run_id) != stopped->end();
}

void note_stopped_run(RunnerState& state, int64_t run_id) {
  auto stopped = state.stopped.lock();
  // A repeated run keeps its old place. With 256 held, a new one pushes out the oldest, which
  // run_stopped then no longer reports.
  if (std::ranges::find(*stopped, run_id) != stopped->end()) return;
  stopped->push_back(run_id);
  while (stopped->size() > kStoppedRunsKept) stopped->pop_front();
}

namespace {

// Ends each process with everything it started; gives how many are stopped
// or had ended already (a kill that failed is passed over).
size_t kill_all(const std::vector<uint32_t>& pids) {
  size_t stopped = 0;
  for (uint32_t pid : pids) stopped += os::kill_process_tree(pid) ? 1 : 0;
  return stopped;
}

}  // namespace

size_t cancel_run(RunnerState& state, int64_t run_id) {
  note_stopped_run(state, run_id);
  std::vector<uint32_t> pids;
  {
    auto running = state.running.lock();
    if (auto it = running->find(run_id); it != running->end()) {
      // Whoever takes the ids removes the entry as well, so a second cancel finds none and gives
      // 0.
      pids = std::move(it->second);
      running->erase(it);
    }
  }
  return kill_all(pids);
}

bg::BgTable& bg_table(const HeldBgTable& held) {
  if (!*held) *held = std::make_shared<bg::BgTable>();
  return **held;
}

size_t stop_all_commands(RunnerState& state) {
  size_t background = 0;
  // The temporary lock lives to the end of this statement, so the table stays locked while its
  // jobs are stopped and is free before the next lock.
  background = bg::stop_all_jobs(bg_table(state.bg.lock()));
  std::vector<uint32_t> pids;
  {
    auto running = state.running.lock();
    pids = collect_job_ids(std::exchange(*running, {}));
  }
  return background + kill_all(pids);
}

std::vector<uint32_t> collect_job_ids(const std::map<int64_t, std::vector<uint32_t>>& running) {
  std::vector<uint32_t> pids;
  for (const auto& [run, list] : running) pids.insert(pids.end(), list.begin(), list.end());
  return pids;
}

const snapshot::local::SnapshotContext& snapshot_context(RunnerState& state) {
  // Later callers wait for the first; if opening throws, the next call tries again.
  std::call_once(state.snapshot_once, [&] {
    state.snapshot =
        std::make_unique<snapshot::local::SnapshotContext>(snapshot::local::open_folder(
            state.snapshot_dir, state.paths.folder, {os::data_dir(), os::config_dir()}));
  });
  return *state.snapshot;
}

}  // namespace orvo::exec
