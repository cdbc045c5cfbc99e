// One write or edit of a file at a time in this process: the write locks are
// a process-wide set of the canonical paths being written, with a condition
// variable for those who wait.
//   {
//     WriteLock lock = files::acquire_write_lock(target.path);  // waits its turn
//     ... read, change, save ...
//   }                                                          // released, waiters woken
// Writes of different files run in parallel; there is no time limit on
// waiting. Reads and commands are not coordinated with these locks.
#pragma once

#include <string>
#include <utility>

namespace orvo::files {

class WriteLock;
WriteLock acquire_write_lock(const std::string& path);

class WriteLock {
 public:
  WriteLock(WriteLock&& o) noexcept
      : key_(std::move(o.key_)), held_(std::exchange(o.held_, false)) {}
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  WriteLock& operator=(WriteLock&&) = delete;
  ~WriteLock();

 private:
  friend WriteLock acquire_write_lock(const std::string& path);
  explicit WriteLock(std::string key) : key_(std::move(key)) {}
  std::string key_;
  bool held_ = true;
};

}  // namespace orvo::files
