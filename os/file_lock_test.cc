/*
 * Checks the lock from outside its holder: free_now probes the same path through a second open,
 * which conflicts with the held lock even inside one process.
 */
#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/process.h"

namespace orvo::os {
namespace {

// Whether another open of the file could take the lock now.
bool free_now(const std::string& path) {
  // Without O_CREAT a missing file counts as not free instead of being made by the probe.
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once; a plain LOCK_EX would hang the test here.
  const bool got = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return got;
}

TEST(FileLock, HeldUntilDroppedAndCreatedOwnerOnly) {
  testing_support::TempDir dir;
  const std::string path = dir.file("chat.lock");
  {
    Result<FileLock> lock = lock_file_exclusive(path);
    ASSERT_TRUE(lock.has_value()) << lock.error().render();
    EXPECT_TRUE(lock->held());
    EXPECT_FALSE(free_now(path));
    // The move hands over the descriptor without unlocking, so the file stays locked while the
    // source reports nothing held.
    FileLock moved = std::move(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(free_now(path));
  }
  EXPECT_TRUE(free_now(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
}

TEST(FileLock, FailsWithThePathWhenTheFolderIsMissing) {
  testing_support::TempDir dir;
  // The open creates a missing file but not the missing folder "none", so it fails.
  const Result<FileLock> lock = lock_file_exclusive(dir.file("none/chat.lock"));
  ASSERT_FALSE(lock.has_value());
  EXPECT_NE(lock.error().render().find("none/chat.lock"), std::string::npos);
}

}  // namespace
}  // namespace orvo::os
