#include "os/small_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "testing/process.h"

namespace orvo::os {
namespace {

// What a read gave: its bytes, or the system's reason it failed.
std::string outcome(const std::optional<std::string>& read) {
  return read ? "read " + std::to_string(read->size()) + " bytes" : std::strerror(errno);
}

// A /proc file opened while its process lived and read once the process was
// reaped: the kernel fails the read (ESRCH). The open and the reap are done
// in that order here, so the read meets a reaped process every time; the
// same files opened again and read before the end show the reads succeed
// while it lives.
TEST(ReadSmallFd, AProcessReapedBetweenTheOpenAndTheReadIsAFailedRead) {
  for (const char* leaf : {"stat", "cmdline", "status"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      pause();
      _exit(0);
    }
    const std::string path = "/proc/" + std::to_string(child) + "/" + leaf;
    const int alive = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int reaped = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto while_alive = read_small_fd(alive, 1 << 16);
    kill(child, SIGKILL);
    const bool was_reaped = waitpid(child, nullptr, 0) == child;
    const auto after_reap = read_small_fd(reaped, 1 << 16);
    const std::string got = outcome(after_reap);
    close(alive);
    close(reaped);
    ASSERT_TRUE(was_reaped) << leaf;
    EXPECT_TRUE(while_alive && !while_alive->empty()) << leaf;
    EXPECT_EQ(got, "No such process") << leaf;
  }
}

TEST(ReadSmallFile, GivesTheWholeFileUpToTheLimitAndNoneBeyond) {
  const testing_support::TempDir dir;
  const std::string ten = dir.write("ten", "0123456789");
  struct Case {
    std::string path;
    size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {ten, 10, "read 10 bytes"},
      {ten, 9, "File too large"},
      {dir.write("empty", ""), 0, "read 0 bytes"},
      {dir.file("missing"), 10, "No such file or directory"},
      // A folder opens but does not read.
      {dir.path(), 10, "Is a directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(read_small_file(c.path, c.limit)), c.want) << c.path << " " << c.limit;
  EXPECT_EQ(read_small_file(ten, 10), "0123456789");
}

}  // namespace
}  // namespace orvo::os
