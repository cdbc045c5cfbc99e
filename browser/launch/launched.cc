#include "browser/launch/launched.h"

#include <algorithm>
#include <mutex>

#include "os/proc.h"

namespace browser::launch {
namespace {

struct Record {
  std::mutex mu;
  std::vector<Launched> browsers;
};

Record& record() {
  static Record* r = new Record();
  return *r;
}

// Still the process that was started: alive (no zombie) with the same start.
bool still_runs(const Launched& b) {
  const auto st = orvo::os::read_proc_stat(b.pid);
  return st && st->start_time == b.start_time && st->state != 'Z' && st->state != 'X';
}

}  // namespace

void note_launched(pid_t pid) {
  const auto st = orvo::os::read_proc_stat(pid);
  if (!st) return;  // gone already: nothing of it can call
  Record& r = record();
  const std::lock_guard lock(r.mu);
  std::erase_if(r.browsers, [](const Launched& b) { return !still_runs(b); });
  r.browsers.push_back({pid, st->start_time});
}

std::vector<Launched> launched_browsers() {
  Record& r = record();
  const std::lock_guard lock(r.mu);
  std::erase_if(r.browsers, [](const Launched& b) { return !still_runs(b); });
  return r.browsers;
}

bool was_launched(pid_t pid) {
  return std::ranges::any_of(launched_browsers(),
                             [pid](const Launched& b) { return b.pid == pid; });
}

}  // namespace browser::launch
