/*
 * Lets a process run into its limit on threads at a chosen point. Linux counts RLIMIT_NPROC per
 * real user and does not enforce it on root, so take_own_account has to come before allow_threads.
 * The second counts the account's threads through /proc and sets the soft limit just above that.
 * The change of account cannot be undone in the process.
 */
#include "testing/thread_limit.h"

#include <dirent.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testing_support {
namespace {

// The "Uid:" (real id first) and "Threads:" lines of /proc/PID/status.
bool read_status(const std::string& pid, uid_t& uid, long& threads) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  bool have_uid = false, have_threads = false;
  while (std::getline(in, line)) {
    if (line.starts_with("Uid:")) {
      // strtoul skips the tab and stops after the first number, which is the real id.
      uid = static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
      have_uid = true;
    } else if (line.starts_with("Threads:")) {
      threads = std::strtol(line.c_str() + 8, nullptr, 10);
      have_threads = true;
    }
  }
  // A process that ended since the listing has no readable file, so it gives false and is not
  // counted.
  return have_uid && have_threads;
}

// The threads of every process whose real user is ours.
long threads_of_account() {
  const uid_t me = getuid();
  long total = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (const dirent* e = readdir(proc)) {
    const std::string name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    uid_t uid = 0;
    long threads = 0;
    if (read_status(name, uid, threads) && uid == me) total += threads;
  }
  closedir(proc);
  return total;
}

}  // namespace

bool take_own_account() {
  if (geteuid() != 0) return true;
  // Process 1234 becomes user 101234, so processes running at the same time get separate counts.
  const auto id = static_cast<uid_t>(100000 + getpid());
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
    return false;
  // A change of account hides /proc/self from the process; it is its own again.
  return prctl(PR_SET_DUMPABLE, 1) == 0;
}

bool allow_threads(long n) {
  const long running = threads_of_account();
  if (running < 0) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  // With 5 threads running and n = 2 the soft limit is 7, so a third new thread fails.
  limit.rlim_cur = static_cast<rlim_t>(running + n);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) return false;
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

void child_check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  // Ends at once, without exit handlers or static destructors; stderr is unbuffered, so the
  // message is already out.
  std::_Exit(1);
}

}  // namespace testing_support
