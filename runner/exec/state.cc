#include "runner/exec/state.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

#include "runner/os/folders.h"
#include "runner/os/jobs.h"

namespace orvo::exec {

std::vector<std::string> own_process_names() {
  std::vector<std::string> names;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  std::replace(raw.begin(), raw.end(), '\0', ' ');
  names.push_back(std::move(raw));
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) names.emplace_back(buf, static_cast<size_t>(n));
  return names;
}

std::shared_ptr<RunnerState> new_state(Workspace paths, remote::wire::RunnerInfo info,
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
  state->mode = mode;
  return state;
}

remote::Mode current_mode(RunnerState& state) {
  std::lock_guard lock(state.mode_mu);
  return state.mode;
}

void set_mode(RunnerState& state, remote::Mode mode) {
  std::lock_guard lock(state.mode_mu);
  state.mode = mode;
}

bool lower_mode(RunnerState& state, remote::Mode hint) {
  std::lock_guard lock(state.mode_mu);
  if (hint >= state.mode) return false;
  state.mode = hint;
  return true;
}

remote::wire::PermSet rules_snapshot(RunnerState& state) {
  std::lock_guard lock(state.rules_mu);
  return state.rules;
}

bool any_command_running(RunnerState& state) {
  std::lock_guard lock(state.running_mu);
  return std::ranges::any_of(state.running, [](const auto& run) { return !run.second.empty(); });
}

bool run_stopped(RunnerState& state, int64_t run_id) {
  std::lock_guard lock(state.stopped_mu);
  return std::ranges::find(state.stopped, run_id) != state.stopped.end();
}

void note_stopped_run(RunnerState& state, int64_t run_id) {
  std::lock_guard lock(state.stopped_mu);
  state.stopped.push_back(run_id);
  while (state.stopped.size() > kStoppedRunsKept) state.stopped.pop_front();
}

size_t stop_all_commands(RunnerState& state) {
  std::map<int64_t, std::vector<uint32_t>> running;
  {
    std::lock_guard lock(state.running_mu);
    running = state.running;
  }
  size_t count = 0;
  for (const auto& [run, pids] : running) {
    if (pids.empty()) continue;
    ++count;
    for (uint32_t pid : pids) os::kill_process_tree(pid);
  }
  return count;
}

}  // namespace orvo::exec
