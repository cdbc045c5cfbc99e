#include "runner/files/write_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace orvo::files {
namespace {

struct WriteLocks {
  std::mutex mu;
  std::condition_variable freed;
  std::set<std::string> held;
};

// Made on first use and never dropped, so that job threads still writing
// while the process ends find it there.
WriteLocks& write_locks() {
  static WriteLocks* locks = new WriteLocks;
  return *locks;
}

}  // namespace

WriteLock acquire_write_lock(const std::string& path) {
  WriteLocks& locks = write_locks();
  std::unique_lock lock(locks.mu);
  locks.freed.wait(lock, [&] { return !locks.held.contains(path); });
  locks.held.insert(path);
  return WriteLock(path);
}

WriteLock::~WriteLock() {
  if (!held_) return;
  WriteLocks& locks = write_locks();
  {
    std::lock_guard lock(locks.mu);
    locks.held.erase(key_);
  }
  locks.freed.notify_all();
}

}  // namespace orvo::files
