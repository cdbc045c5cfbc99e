#include "browser/launch/detached.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/process.h"

namespace browser::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string proc_text(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The value of a "Name:\tvalue" line of /proc/{pid}/status.
std::string status_field(pid_t pid, const std::string& name) {
  std::istringstream in(proc_text(pid, "status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":"))
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return "";
}

// Waits until the program sits in its sleep: before that, what it opens
// while it starts (its libraries, the locale) shows among its descriptors.
bool wait_asleep(pid_t pid) {
  for (int i = 0; i < 6000; ++i) {
    std::istringstream call(proc_text(pid, "syscall"));
    long number = -1;
    if (call >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void wait_gone(pid_t pid, std::string_view argument) {
  for (int i = 0; i < 6000 && runs_with_argument(pid, argument); ++i)
    std::this_thread::sleep_for(10ms);
}

TEST(StartDetached, TheProgramRunsAloneInASessionOfItsOwn) {
  // Things a careless start would pass on: an open descriptor without
  // close-on-exec, an ignored signal and a blocked one.
  const int leak = open("/dev/zero", O_RDONLY);
  ASSERT_GE(leak, 0);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &before);
  sigset_t block, mask_before;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &mask_before);
  const auto pid = start_detached({"/bin/sleep", "1000"});
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGINT, &before, nullptr);
  close(leak);
  ASSERT_TRUE(pid) << pid.error().render();

  EXPECT_TRUE(runs_with_argument(*pid, "1000"));
  EXPECT_FALSE(runs_with_argument(*pid, "100"));
  // /proc/{pid}/stat after the name: state ppid pgrp session tty_nr
  const std::string stat = proc_text(*pid, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  char state;
  pid_t ppid, pgrp, session;
  int tty;
  fields >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_NE(ppid, getpid());
  EXPECT_EQ(pgrp, *pid);
  EXPECT_EQ(session, *pid);
  EXPECT_EQ(tty, 0);
  EXPECT_TRUE(wait_asleep(*pid));
  std::vector<std::string> fds;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(*pid) + "/fd"))
    fds.push_back(e.path().filename().string() + " " + fs::read_symlink(e.path()).string());
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));
  EXPECT_EQ(status_field(*pid, "SigIgn"), "0000000000000000");
  EXPECT_EQ(status_field(*pid, "SigBlk"), "0000000000000000");

  signal_process_group(*pid, SIGKILL);
  wait_gone(*pid, "1000");
  EXPECT_FALSE(runs_with_argument(*pid, "1000"));
}

std::string descriptors_of(pid_t pid) {
  std::vector<std::string> fds;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    fds.push_back(e.path().filename().string() + " " + fs::read_symlink(e.path()).string());
  std::sort(fds.begin(), fds.end());
  std::string text;
  for (const std::string& fd : fds) text += fd + "\n";
  return text;
}

TEST(StartDetached, PassedDescriptorsArriveInTheirPlacesAndNothingElse) {
  // A process of its own, where the numbers are known: the pipes lie at 3
  // and 4 (A) and 5 and 6 (B), and the ends to pass stand crossed, so that
  // putting the first in its place (3) would overwrite the second.
  testing_support::TempDir dir;
  const std::string out = dir.file("started");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)syscall(SYS_close_range, 3U, ~0U, 0U);
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0 || a[0] != 3 || b[1] != 6) _exit(2);
    (void)open("/dev/zero", O_RDONLY);  // no close-on-exec: must not reach the program
    struct stat sa {
    }, sb{};
    fstat(a[0], &sa);
    fstat(b[0], &sb);
    const auto pid = start_detached({"/bin/sleep", "1000"}, {b[0], a[0], b[1]});
    if (!pid) _exit(3);
    std::ofstream(out) << *pid << " " << sb.st_ino << " " << sa.st_ino;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(out);
  pid_t pid = 0;
  std::string b_inode, a_inode;
  in >> pid >> b_inode >> a_inode;
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_asleep(pid));
  EXPECT_EQ(descriptors_of(pid), "0 /dev/null\n1 /dev/null\n2 /dev/null\n3 pipe:[" + b_inode +
                                     "]\n4 pipe:[" + a_inode + "]\n5 pipe:[" + b_inode + "]\n");
  // The read ends are read ends, the write end a write end.
  const auto access = [&](int fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string word, flags;
    while (info >> word)
      if (word == "flags:") info >> flags;
    return std::stoi(flags, nullptr, 8) & O_ACCMODE;
  };
  EXPECT_EQ(access(3), O_RDONLY);
  EXPECT_EQ(access(4), O_RDONLY);
  EXPECT_EQ(access(5), O_WRONLY);
  signal_process_group(pid, SIGKILL);
  wait_gone(pid, "1000");
}

TEST(StartDetached, AProgramThatCannotRunGivesTheSystemsReason) {
  const auto missing = start_detached({"/no/such/browser", "--flag"});
  EXPECT_EQ(missing ? "ok" : missing.error().render(), "No such file or directory");
  const auto folder = start_detached({"/tmp"});
  EXPECT_EQ(folder ? "ok" : folder.error().render(), "Permission denied");
}

}  // namespace
}  // namespace browser::launch
