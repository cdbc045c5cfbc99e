/*
 * Checks the /proc queries against real processes and the pure helpers against fixed input. Where
 * a test needs another process it forks one, waits with wait_for_state until /proc shows the
 * wanted state, and queries it before killing or reaping it. Results are kept in locals and
 * asserted after that cleanup, because a failing ASSERT leaves the test at once and would leave
 * children behind.
 */
#include "os/proc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace orvo::os {
namespace {

// Waits until a child of ours shows the given state in /proc.
bool wait_for_state(pid_t pid, char state) {
  // 500 tries with 10 ms between them, so about five seconds before giving up. A failed read
  // counts as not there yet.
  for (int i = 0; i < 500; ++i) {
    if (auto st = read_proc_stat(pid); st && st->state == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessImagePath, OwnProcessGivesPathAndCommandLine) {
  const auto image = process_image_path(static_cast<uint32_t>(getpid()));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->image_path, std::filesystem::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(image->command_line.has_value());
  // The test program's own name comes first, then its arguments.
  EXPECT_TRUE(image->command_line->starts_with(join_command_line({program_invocation_name})))
      << *image->command_line;
}

TEST(ProcessImagePath, UnknownIdIsNoSuchProcess) {
  // 0 and 0xFFFFFFFF fail the range check. 0x7FFFFFF0 passes it but is above any id Linux hands
  // out, so it reaches the check for the missing folder.
  for (uint32_t pid : {0u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
    const auto image = process_image_path(pid);
    ASSERT_FALSE(image.has_value()) << pid;
    EXPECT_EQ(image.error(), ProcessLookupError::NoSuchProcess) << pid;
  }
}

TEST(ProcessImagePath, ProcessWithoutImageIsUnreadable) {
  // A zombie still has its id but no executable any more.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit runs no exit handlers and flushes no copied output buffers of the test program.
  if (child == 0) _exit(0);
  ASSERT_TRUE(wait_for_state(child, 'Z'));
  const auto image = process_image_path(static_cast<uint32_t>(child));
  // Reaping must follow the query: it frees the id, and the answer would then be NoSuchProcess.
  waitpid(child, nullptr, 0);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error(), ProcessLookupError::Unreadable);
}

TEST(ListProcesses, HoldsThisProcessByItsFileName) {
  const auto list = list_processes();
  ASSERT_TRUE(list.has_value());
  const auto self = std::find_if(list->begin(), list->end(), [](const ProcessEntry& e) {
    return e.pid == static_cast<uint32_t>(getpid());
  });
  // An ASSERT, as the next check reads through `self`.
  ASSERT_NE(self, list->end());
  EXPECT_EQ(self->name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_TRUE(std::is_sorted(list->begin(), list->end(),
                             [](const auto& a, const auto& b) { return a.pid < b.pid; }));
}

TEST(ReadProcStat, NameWithParenthesesAndSpaces) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A parser that stopped at the first ')' would take the 9 for the state.
    prctl(PR_SET_NAME, "x) 9 (y");
    // Sleeping here is what shows as 'S' to the waiting parent.
    pause();
    _exit(0);
  }
  ASSERT_TRUE(wait_for_state(child, 'S'));
  const auto st = read_proc_stat(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->pid, child);
  EXPECT_EQ(st->ppid, getpid());
  // A forked child stays in its parent's process group.
  EXPECT_EQ(st->pgrp, getpgrp());
  EXPECT_GT(st->start_time, 0u);
}

// A child of any thread is ours, also once it ended; a grandchild is not.
TEST(ChildProcStats, ListsTheChildrenOfEveryThreadAndNoGrandchild) {
  // Not reaped until the end of the test, so it stays a zombie throughout.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  // grand_pipe carries the grandchild's id up to the test; hold_pipe keeps the second thread
  // blocked.
  int grand_pipe[2], hold_pipe[2];
  ASSERT_EQ(pipe(grand_pipe), 0);
  ASSERT_EQ(pipe(hold_pipe), 0);
  pid_t other = -1;
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  // The other thread keeps its child under it until the look is done.
  std::thread thread([&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const pid_t grand = fork();
      if (grand == 0) {
        pause();
        _exit(0);
      }
      (void)!write(grand_pipe[1], &grand, sizeof grand);
      // The child has to stay alive, or the grandchild would be given a new parent and might
      // become a child of this process.
      pause();
      _exit(0);
    }
    {
      std::lock_guard lock(mu);
      other = pid;
      // The wait ends on this flag and not on `other`, which stays -1 when fork fails; the test
      // must wake then too.
      started = true;
    }
    cv.notify_one();
    char byte;
    (void)!read(hold_pipe[0], &byte, 1);
  });
  {
    std::unique_lock lock(mu);
    // The condition is checked before sleeping, so a notify that came earlier is not lost.
    cv.wait(lock, [&] { return started; });
  }
  pid_t grand = -1;
  // Without a child nobody would write, and the read would block for good, as this process holds
  // the write end itself. Hence the test of `other` first.
  const bool got_grand = other > 0 && read(grand_pipe[0], &grand, sizeof grand) == sizeof grand;
  // Has to come before the listing, which is expected to show the state 'Z'.
  const bool ended_is_zombie = wait_for_state(ended, 'Z');
  const auto kids = child_proc_stats();
  // The children hold the write end too: a byte, not the close, lets it go.
  (void)!write(hold_pipe[1], "x", 1);
  // Joins only after the byte is written; the other way round both threads would wait for each
  // other.
  thread.join();
  // Killed but not waited for, since only its own parent could do that.
  if (got_grand) kill(grand, SIGKILL);
  if (other > 0) {
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
  }
  waitpid(ended, nullptr, 0);
  for (int fd : {grand_pipe[0], grand_pipe[1], hold_pipe[0], hold_pipe[1]}) close(fd);

  ASSERT_TRUE(got_grand);
  ASSERT_TRUE(ended_is_zombie);
  ASSERT_TRUE(kids.has_value());
  const auto find = [&](pid_t pid) {
    return std::find_if(kids->begin(), kids->end(),
                        [pid](const ProcStat& st) { return st.pid == pid; });
  };
  ASSERT_NE(find(ended), kids->end());
  EXPECT_EQ(find(ended)->state, 'Z');
  EXPECT_EQ(find(ended)->ppid, getpid());
  EXPECT_NE(find(other), kids->end());
  EXPECT_EQ(find(grand), kids->end());
}

TEST(DescendantsOf, WalksTheParentTreeOnly) {
  const std::vector<ProcStat> table = {
      {.pid = 10, .ppid = 1},  {.pid = 11, .ppid = 10}, {.pid = 12, .ppid = 11},
      {.pid = 13, .ppid = 10}, {.pid = 20, .ppid = 1},  {.pid = 30, .ppid = 31},
      {.pid = 31, .ppid = 30},  // a loop seen through reused ids
  };
  std::vector<pid_t> got;
  for (const ProcStat& st : descendants_of(10, table)) got.push_back(st.pid);
  // Level by level: 11 and 13 under 10, then 12 under 11. 20 hangs under 1 and stays out.
  EXPECT_EQ(got, (std::vector<pid_t>{11, 13, 12}));
  got.clear();
  for (const ProcStat& st : descendants_of(30, table)) got.push_back(st.pid);
  // 31 is below 30, and 30 is below 31 again; the walk stops there because the root is already
  // seen.
  EXPECT_EQ(got, (std::vector<pid_t>{31}));
}

TEST(JoinCommandLine, QuotesWhatTheShellWouldSplit) {
  EXPECT_EQ(join_command_line({"/bin/ls", "-la", "a/b.c", "k=v"}), "/bin/ls -la a/b.c k=v");
  // The blank would split, $HOME would be expanded, and the empty argument would be lost without
  // quotes.
  EXPECT_EQ(join_command_line({"echo", "", "two words", "it's", "$HOME"}),
            "echo '' 'two words' 'it'\\''s' '$HOME'");
}

}  // namespace
}  // namespace orvo::os
