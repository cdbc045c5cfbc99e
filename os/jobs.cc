#include "os/jobs.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "os/proc.h"

namespace orvo::os {
namespace {

struct JobTable {
  std::mutex mu;
  // Live commands: process id (= group id) to the leader's start time.
  std::unordered_map<pid_t, uint64_t> live;
  // Groups whose leader was reaped while other members still ran.
  std::unordered_map<pid_t, uint64_t> lingering;
};

JobTable& table() {
  // Reached from detached threads (reapers, job threads): it lives until the
  // process ends, so that exit() never destroys it under them.
  static JobTable& t = *new JobTable;
  return t;
}

int send_pidfd_signal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
  (void)fd, (void)sig;
  errno = ENOSYS;
  return -1;
#endif
}

// A process seen in a /proc walk, held so that a signal reaches that very
// process and never a later one with the same id.
class HeldProcess {
 public:
  explicit HeldProcess(const ProcStat& seen) : pid_(seen.pid), fd_(open_pidfd(seen.pid)) {
    // After the descriptor is open the id cannot change hands; check that it
    // still names the process that was seen.
    const auto now = read_proc_stat(seen.pid);
    valid_ = now && now->start_time == seen.start_time;
  }
  ~HeldProcess() {
    if (fd_ >= 0) close(fd_);
  }
  HeldProcess(HeldProcess&& o) noexcept : pid_(o.pid_), fd_(o.fd_), valid_(o.valid_) {
    o.fd_ = -1;
    o.valid_ = false;
  }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;
  HeldProcess& operator=(HeldProcess&&) = delete;

  bool valid() const { return valid_; }
  void signal(int sig) const {
    if (!valid_) return;
    if (fd_ >= 0)
      send_pidfd_signal(fd_, sig);
    else
      kill(pid_, sig);  // no pidfd: checked by start time just before
  }

 private:
  pid_t pid_;
  int fd_;
  bool valid_ = false;
};

// With `pid` a live, unreaped leader of its own group (a command under the
// table's lock, or a child of a run). True when the group took the kill (or
// was already gone).
bool kill_tree(pid_t pid) {
  const pid_t pgid = pid;
  if (pgid == getpgrp()) return false;  // never our own group
  // Freeze the group, then every descendant outside it, until a walk finds
  // nothing new: a frozen process cannot start more.
  killpg(pgid, SIGSTOP);
  std::vector<HeldProcess> outside;
  std::unordered_set<pid_t> seen;
  for (int round = 0; round < 8; ++round) {
    bool found = false;
    for (const ProcStat& st : descendants_of(pid, all_proc_stats())) {
      if (st.pgrp == pgid || !seen.insert(st.pid).second) continue;
      HeldProcess held(st);
      if (!held.valid()) continue;
      held.signal(SIGSTOP);
      outside.push_back(std::move(held));
      found = true;
    }
    if (!found) break;
  }
  const bool killed = killpg(pgid, SIGKILL) == 0 || errno == ESRCH;
  for (const HeldProcess& p : outside) p.signal(SIGKILL);
  return killed;
}

// The children os/program.h started, by process id with their start time,
// and whether orphans come back to this process.
struct Children {
  std::mutex starts;  // held across every start
  std::mutex mu;
  std::map<pid_t, uint64_t> started;
  std::map<pid_t, uint64_t> let_go;  // detached programs
  bool subreaper = false;
};

Children& children() {
  static Children& c = *new Children;
  return c;
}

// Whether a child of ours is one this process started: same id and start
// time. Entries of children that are gone or were reaped are dropped.
bool listed(const std::map<pid_t, uint64_t>& list, const ProcStat& st) {
  const auto it = list.find(st.pid);
  return it != list.end() && it->second == st.start_time;
}

bool started_here(Children& c, const ProcStat& st, bool or_let_go) {
  std::lock_guard lock(c.mu);
  return listed(c.started, st) || (or_let_go && listed(c.let_go, st));
}

void forget_gone_children(Children& c) {
  const pid_t self = getpid();
  const auto gone = [&](const auto& entry) {
    const auto now = read_proc_stat(entry.first);
    return !now || now->ppid != self || now->start_time != entry.second;
  };
  std::lock_guard lock(c.mu);
  std::erase_if(c.started, gone);
}

// Our children that we did not start: orphans of our commands' processes
// (and, unless left out, detached programs that came back).
std::vector<ProcStat> came_back(Children& c, const std::vector<ProcStat>& table,
                                bool without_let_go) {
  std::vector<ProcStat> found;
  const pid_t self = getpid();
  for (const ProcStat& st : table) {
    if (st.ppid == self && !started_here(c, st, without_let_go)) found.push_back(st);
  }
  return found;
}

}  // namespace

std::unique_lock<std::mutex> child_starts() {
  return std::unique_lock(children().starts);
}

void note_started_child(const std::unique_lock<std::mutex>& held, pid_t pid) {
  (void)held;
  const auto st = read_proc_stat(pid);
  Children& c = children();
  std::lock_guard lock(c.mu);
  c.started[pid] = st ? st->start_time : 0;
}

void note_let_go(const std::unique_lock<std::mutex>& held, pid_t pid) {
  (void)held;
  const auto st = read_proc_stat(pid);
  if (!st) return;
  Children& c = children();
  std::lock_guard lock(c.mu);
  std::erase_if(c.let_go, [](const auto& e) { return !read_proc_stat(e.first); });
  c.let_go[pid] = st->start_time;
}

void ignore_file_size_signal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

bool become_runner_process() {
  ignore_file_size_signal();
  const bool ok = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
  std::lock_guard lock(children().mu);
  children().subreaper = ok;
  return ok;
}

void reap_orphans() {
  Children& c = children();
  {
    std::lock_guard lock(c.mu);
    if (!c.subreaper) return;
  }
  // No start can slip in between the look and the reaping.
  std::lock_guard hold(c.starts);
  forget_gone_children(c);
  // Our own children are enough to look at; every process only where the
  // kernel does not list them.
  const auto kids = child_proc_stats();
  for (const ProcStat& st : came_back(c, kids ? *kids : all_proc_stats(), false)) {
    if (st.state == 'Z') waitpid(st.pid, nullptr, WNOHANG);
  }
}

namespace {

// Freezes every process `roots` picks from a walk, with its descendants,
// until a walk finds nothing new (a frozen process starts no more), then
// kills them all and reaps those that are our children. How many it killed.
size_t freeze_then_kill(
    const std::function<std::vector<ProcStat>(const std::vector<ProcStat>&)>& roots) {
  std::vector<HeldProcess> held;
  std::unordered_set<pid_t> seen;
  std::vector<pid_t> ours;
  for (int round = 0; round < 8; ++round) {
    const std::vector<ProcStat> procs = all_proc_stats();
    bool found = false;
    const auto hold = [&](const ProcStat& st) {
      if (st.state == 'Z' || st.pgrp == getpgrp() || !seen.insert(st.pid).second) return;
      HeldProcess p(st);
      if (!p.valid()) return;
      p.signal(SIGSTOP);
      held.push_back(std::move(p));
      if (st.ppid == getpid()) ours.push_back(st.pid);
      found = true;
    };
    for (const ProcStat& root : roots(procs)) {
      hold(root);
      for (const ProcStat& d : descendants_of(root.pid, procs)) hold(d);
    }
    if (!found) break;
  }
  for (const HeldProcess& p : held) p.signal(SIGKILL);
  for (pid_t pid : ours) waitpid(pid, nullptr, 0);
  return held.size();
}

}  // namespace

size_t stop_leftovers() {
  Children& c = children();
  bool subreaper = false;
  {
    std::lock_guard lock(c.mu);
    subreaper = c.subreaper;
  }
  std::vector<pid_t> groups;
  {
    JobTable& t = table();
    std::lock_guard lock(t.mu);
    for (const auto& [pgid, started] : t.lingering) {
      // A leader with the number is a later process: ours have all ended.
      if (killpg(pgid, 0) == 0 && !read_proc_stat(pgid)) groups.push_back(pgid);
    }
  }
  const size_t stopped = freeze_then_kill([&](const std::vector<ProcStat>& procs) {
    // Only a subreaper has children it did not start that are leftovers.
    std::vector<ProcStat> roots = subreaper ? came_back(c, procs, true) : std::vector<ProcStat>{};
    for (const ProcStat& st : procs) {
      if (std::ranges::find(groups, st.pgrp) != groups.end()) roots.push_back(st);
    }
    return roots;
  });
  reap_orphans();
  return stopped;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

void register_job(pid_t pid, uint64_t start_time) {
  JobTable& t = table();
  std::lock_guard lock(t.mu);
  t.live[pid] = start_time;
  t.lingering.erase(pid);
}

void close_job(pid_t pid, const std::function<void()>& reap) {
  JobTable& t = table();
  std::optional<uint64_t> started;
  {
    std::lock_guard lock(t.mu);
    if (const auto it = t.live.find(pid); it != t.live.end()) {
      started = it->second;
      t.live.erase(it);
    }
  }
  reap();
  // Members that outlived the leader keep the group (and its number) alive.
  if (started && killpg(pid, 0) == 0) {
    std::lock_guard lock(t.mu);
    t.lingering[pid] = *started;
  }
  reap_orphans();
}

bool terminate_job_of(uint32_t pid) {
  JobTable& t = table();
  std::lock_guard lock(t.mu);
  const auto id = static_cast<pid_t>(pid);
  if (!t.live.contains(id) || id == getpgrp()) return false;
  return killpg(id, SIGKILL) == 0;
}

bool kill_process_tree(uint32_t pid) {
  JobTable& t = table();
  std::lock_guard lock(t.mu);
  const auto id = static_cast<pid_t>(pid);
  // A command no longer in the table has ended and been reaped.
  return !t.live.contains(id) || kill_tree(id);
}

bool kill_child_tree(pid_t pid) {
  return kill_tree(pid);
}

bool in_runner_job(uint32_t pid) {
  const auto st = read_proc_stat(static_cast<pid_t>(pid));
  if (!st) return false;
  JobTable& t = table();
  std::lock_guard lock(t.mu);
  if (t.live.contains(st->pgrp)) return true;
  // Groups that emptied are forgotten; so is one whose number has a leader
  // again: that is a later process, which could get the number only after
  // every member of ours had ended.
  std::erase_if(t.lingering, [](const auto& entry) {
    return killpg(entry.first, 0) != 0 || read_proc_stat(entry.first).has_value();
  });
  const auto it = t.lingering.find(st->pgrp);
  return it != t.lingering.end() && st->start_time >= it->second;
}

}  // namespace orvo::os
