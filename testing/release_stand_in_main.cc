// A small program that stands in for a release of orvo in the update's
// tests (the test build of orvo itself is far larger than a release may be):
// "--version" answers "orvo 9.9.9"; any other arguments are echoed back.
//
// A test makes a hostile release of it by appending a last line to the file,
// "orvo-stand-in" and words, which "--version" then obeys in this order:
//   daemon=FILE  first starts a daemon the way daemons start (a fork, setsid,
//                a second fork) that keeps standard output open and never
//                ends, and goes on once the daemon has written its id to FILE
//   probe=FILE   writes to FILE what it was given: "env NAME=VALUE" for each
//                variable, "fd N" for each open descriptor, "as N" and
//                "nproc N" for its limits ("unlimited" for none)
//   stop-keeper  stops its parent, the process that keeps it (SIGSTOP)
//   kill-keeper  kills its parent (SIGKILL)
//   garbage      answers "garbage" and ends with 1
//   hang         never ends
// The daemon's id is the one /proc shows: a process-id namespace of its own
// gives it another number inside.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The words of the last line, when the file ends with one of ours.
std::vector<std::string> orders() {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  const off_t size = st.st_size < 4096 ? st.st_size : 4096;
  std::string tail(static_cast<size_t>(size), '\0');
  const ssize_t got = pread(fd, tail.data(), tail.size(), st.st_size - size);
  close(fd);
  if (got != size) return {};
  const std::string mark = "\norvo-stand-in ";
  const size_t at = tail.rfind(mark);
  if (at == std::string::npos) return {};
  std::istringstream words(tail.substr(at + mark.size()));
  std::vector<std::string> out;
  for (std::string w; words >> w;) out.push_back(w);
  return out;
}

void start_daemon(const std::string& pid_file) {
  int ready[2];
  if (pipe(ready) != 0) std::exit(3);
  if (fork() == 0) {
    setsid();
    if (fork() == 0) {
      std::string id;
      std::ifstream("/proc/self/stat") >> id;
      std::ofstream(pid_file + ".tmp") << id << "\n";
      std::rename((pid_file + ".tmp").c_str(), pid_file.c_str());
      (void)!write(ready[1], "x", 1);
      for (;;) pause();
    }
    _exit(0);
  }
  close(ready[1]);
  char byte;
  if (read(ready[0], &byte, 1) != 1) std::exit(3);
}

std::string limit_text(int resource) {
  rlimit r{};
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return "unlimited";
  return std::to_string(r.rlim_cur);
}

void probe(const std::string& file) {
  std::ostringstream out;
  for (char** e = environ; *e; ++e) out << "env " << *e << "\n";
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) std::exit(3);
  while (const dirent* d = readdir(dir)) {
    if (d->d_name[0] != '.' && std::atoi(d->d_name) != dirfd(dir))
      out << "fd " << d->d_name << "\n";
  }
  closedir(dir);
  out << "as " << limit_text(RLIMIT_AS) << "\nnproc " << limit_text(RLIMIT_NPROC) << "\n";
  std::ofstream(file) << out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    for (const std::string& order : orders()) {
      if (order.starts_with("daemon=")) start_daemon(order.substr(7));
      if (order.starts_with("probe=")) probe(order.substr(6));
      if (order == "stop-keeper") kill(getppid(), SIGSTOP);
      if (order == "kill-keeper") kill(getppid(), SIGKILL);
      if (order == "garbage") {
        std::puts("garbage");
        return 1;
      }
      if (order == "hang") {
        for (;;) pause();
      }
    }
    std::puts("orvo 9.9.9");
    return 0;
  }
  std::fputs("stand-in orvo", stdout);
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  std::puts("");
  return 0;
}
