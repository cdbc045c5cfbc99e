// An exclusive lock on a whole file, shared by processes: the chat memo's
// "chat.lock" orders every save of the memo across the chats that run at once.
//
//   Result<FileLock> lock = lock_file_exclusive(folder + "/chat.lock");
//   ... read, merge and write while it is held ...
//   // released when `lock` goes (the descriptor is closed)
//
// The file is created (owner-only) when missing and never written. Taking the
// lock waits as long as another holder keeps it. The lock belongs to the open
// file, so two locks of one process on the same file also exclude each other.
#pragma once

#include <string>

#include "base/error.h"

namespace orvo::os {

class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Fails with the path and the system's reason when the file cannot be opened
// or locked.
Result<FileLock> lock_file_exclusive(const std::string& path);

}  // namespace orvo::os
