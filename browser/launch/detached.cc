#include "browser/launch/detached.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace browser::launch {
namespace {

std::optional<std::string> read_proc(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state letter and process group from /proc/{pid}/stat.
std::optional<std::pair<char, pid_t>> state_and_group(pid_t pid) {
  const auto stat = read_proc(pid, "stat");
  if (!stat) return std::nullopt;
  const size_t close_paren = stat->rfind(')');
  if (close_paren == std::string::npos) return std::nullopt;
  char state = 0;
  int ppid = 0;
  int pgrp = 0;
  if (std::sscanf(stat->c_str() + close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3)
    return std::nullopt;
  return std::pair{state, static_cast<pid_t>(pgrp)};
}

}  // namespace

bool runs_with_argument(pid_t pid, std::string_view argument) {
  if (pid <= 0) return false;
  const auto state = state_and_group(pid);
  if (!state || state->first == 'Z' || state->first == 'X') return false;
  const auto cmdline = read_proc(pid, "cmdline");
  if (!cmdline) return false;
  std::string_view rest = *cmdline;
  while (!rest.empty()) {
    const size_t nul = std::min(rest.find('\0'), rest.size());
    if (rest.substr(0, nul) == argument) return true;
    rest.remove_prefix(std::min(nul + 1, rest.size()));
  }
  return false;
}

void signal_process_group(pid_t pid, int signal) {
  if (pid <= 0) return;
  const auto state = state_and_group(pid);
  if (state && state->second == pid)
    (void)kill(-pid, signal);
  else
    (void)kill(pid, signal);
}

}  // namespace browser::launch
