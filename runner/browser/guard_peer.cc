#include "runner/browser/guard_peer.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "os/proc.h"
#include "os/socket_peer.h"

namespace browser {
namespace {

// The chain of parents is short; a longer one is none we started.
constexpr int kMaxDepth = 64;

bool is_browser(const orvo::os::ProcStat& st, const std::vector<launch::Launched>& browsers) {
  return std::ranges::any_of(browsers, [&](const launch::Launched& b) {
    return b.pid == st.pid && b.start_time == st.start_time;
  });
}

// The process is one of the browsers or below one, climbing its parents.
bool below_browser(pid_t pid, const std::vector<launch::Launched>& browsers) {
  for (int depth = 0; depth < kMaxDepth && pid > 1; ++depth) {
    const auto st = orvo::os::read_proc_stat(pid);
    if (!st) return false;
    if (is_browser(*st, browsers)) return true;
    pid = st->ppid;
  }
  return false;
}

// The browser's helper that held the last socket it opened here: most
// often the one that opens the next.
struct LastHolder {
  std::mutex mu;
  pid_t pid = 0;
  uint64_t start_time = 0;
};

LastHolder& last_holder() {
  static LastHolder* h = new LastHolder();
  return *h;
}

}  // namespace

bool from_browser(int fd, const std::vector<launch::Launched>& browsers) {
  const auto peer = orvo::os::peer_socket(fd);
  if (!peer || peer->owner != ::geteuid() || browsers.empty()) return false;

  LastHolder& last = last_holder();
  const std::lock_guard lock(last.mu);
  if (last.pid > 0) {
    const auto st = orvo::os::read_proc_stat(last.pid);
    if (st && st->start_time == last.start_time && orvo::os::holds_socket(last.pid, peer->inode) &&
        below_browser(last.pid, browsers))
      return true;
  }
  const std::vector<orvo::os::ProcStat> table = orvo::os::all_proc_stats();
  for (const orvo::os::ProcStat& st : table) {
    if (!is_browser(st, browsers)) continue;
    std::vector<orvo::os::ProcStat> tree = orvo::os::descendants_of(st.pid, table);
    tree.insert(tree.begin(), st);
    for (const orvo::os::ProcStat& p : tree) {
      if (!orvo::os::holds_socket(p.pid, peer->inode)) continue;
      last.pid = p.pid;
      last.start_time = p.start_time;
      return true;
    }
  }
  return false;
}

}  // namespace browser
