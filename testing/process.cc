/*
 * Starts a program in a process group of its own, feeds its standard input and gathers its
 * outputs. The constructor forks and then starts a reader thread, which fills the shared State and
 * wakes wait_for_out; finish joins that thread before it reaps the child, so the result holds all
 * that was read. run_process makes the whole sequence in one call, and the remaining helpers
 * supply program paths, temporary folders and options for such runs.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

// mu guards out, err and ended. pid and deadline are set before the reader thread starts and stay
// as they are, so they are read without it; the reader does not touch in or finished.
struct RunningProcess::State {
  pid_t pid = -1;
  int in = -1;
  std::thread reader;
  std::chrono::steady_clock::time_point deadline;
  mutable std::mutex mu;
  std::condition_variable changed;
  std::string out, err;
  bool ended = false;  // both outputs closed, or the time limit passed
  bool finished = false;

  // Collects both outputs until they close or the time limit passes (the
  // process group is then killed).
  void read_outputs(int out_fd, int err_fd) {
    int fds_open[2] = {out_fd, err_fd};
    while (fds_open[0] >= 0 || fds_open[1] >= 0) {
      // A closed output leaves -1 in its slot; poll skips negative descriptors and reports no
      // events for them.
      pollfd fds[2] = {{fds_open[0], POLLIN, 0}, {fds_open[1], POLLIN, 0}};
      // The 200 ms wait bounds how late the time limit is noticed when the child is silent: a
      // limit of 1 second ends at about 1.2.
      const int n = poll(fds, 2, 200);
      if (std::chrono::steady_clock::now() > deadline) {
        // The negative id addresses the whole group, so processes the child started are killed
        // too.
        kill(-pid, SIGKILL);
        break;
      }
      if (n <= 0) continue;
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        const ssize_t got = read(fds[k].fd, buf, sizeof buf);
        std::lock_guard lock(mu);
        // The end of a pseudo-terminal shows as a read error (EIO) and that of a pipe as 0, so
        // both count as closed.
        if (got <= 0) {
          close(fds[k].fd);
          fds_open[k] = -1;
        } else {
          (k == 0 ? out : err).append(buf, static_cast<size_t>(got));
        }
        changed.notify_all();
      }
    }
    for (int fd : fds_open)
      if (fd >= 0) close(fd);
    // Set under the lock, so that a waiter cannot check ended, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mu);
    ended = true;
    changed.notify_all();
  }
};

namespace {

// This process's environment with the options' changes made.
std::vector<std::pair<std::string, std::string>> child_environment(const ProcessOptions& options) {
  std::vector<std::pair<std::string, std::string>> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(entry.substr(0, eq));
    // A variable named in the options is left out here whether it is to be replaced or unset; the
    // loop below puts back those with a value. HOME with a new value thus appears once, and
    // ORVO_SERVER with an empty optional not at all.
    if (!options.env.contains(name)) env.emplace_back(std::move(name), entry.substr(eq + 1));
  }
  for (const auto& [name, value] : options.env)
    if (value) env.emplace_back(name, *value);
  return env;
}

}  // namespace

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args,
                               const ProcessOptions& options)
    : state_(std::make_unique<State>()) {
  int in[2], out[2], err[2];
  if (options.terminal) {
    // in[1] and out[0] are the terminal's master side, in[0] and out[1] its
    // child side.
    termios mode{};
    int master = -1, child = -1;
    if (openpty(&master, &child, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    tcgetattr(child, &mode);
    // With ECHO on, the input would come back in the captured output; with OPOST on, "\n" could
    // arrive as "\r\n".
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(child, TCSANOW, &mode);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(child, F_SETFD, FD_CLOEXEC);
    in[0] = child;
    out[1] = dup(child);
    in[1] = master;
    // A second descriptor for the master side, because close_input closes one and the reader the
    // other.
    out[0] = fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  } else if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  // Everything the child needs is made before the fork: the tests run
  // servers and readers on other threads, and a forked copy that allocates
  // (to set the environment) can block for good on a lock one of them held
  // at the fork.
  std::vector<std::string> env_text;
  for (auto& [name, value] : child_environment(options)) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into env_text's strings, so env_text must be complete by now and stay
  // unchanged until execve.
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int unread = -1;
  if (options.output_unread) {
    int gone[2];
    if (pipe2(gone, O_CLOEXEC)) throw std::runtime_error("pipe");
    close(gone[0]);
    unread = gone[1];
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (options.terminal) {
      // Only a session leader without a terminal can take one with TIOCSCTTY. setsid also makes
      // the child lead a new group, as setpgid does below, so kill(-pid) works in both cases.
      setsid();
      ioctl(in[0], TIOCSCTTY, 0);
    } else {
      setpgid(0, 0);
    }
    // dup2 leaves close-on-exec off on its copies, so 0, 1 and 2 survive execve while the
    // descriptors they came from close.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.output_file.empty()) {
      const int file = open(options.output_file.c_str(), O_WRONLY | O_CLOEXEC);
      // 125 here, 126 for the work folder and 127 for execve tell the failures before the
      // program's start apart.
      if (file < 0) _exit(125);
      dup2(file, 1);
    }
    if (unread >= 0) {
      dup2(unread, 1);
      ::signal(SIGPIPE, SIG_IGN);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // Comes after the redirections, which would open the descriptors again.
    for (const int fd : options.closed) close(fd);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (unread >= 0) close(unread);
  // Our copies of the child's ends must go: while one stayed open, the reader would never see the
  // outputs end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  state_->pid = pid;
  state_->in = in[1];
  state_->deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // Runs before the input is written: a child that answers while a long input is still coming
  // would otherwise fill its output pipe, and both sides would block.
  state_->reader =
      std::thread([s = state_.get(), o = out[0], e = err[0]] { s->read_outputs(o, e); });
  write(options.input);
}

RunningProcess::~RunningProcess() {
  // Once finish has reaped the child, its id may belong to another process, so nothing may be
  // killed by it.
  if (state_->finished) return;
  kill(-state_->pid, SIGKILL);
  close_input();
  finish();
}

void RunningProcess::write(std::string_view text) {
  size_t written = 0;
  while (state_->in >= 0 && written < text.size()) {
    const ssize_t w = ::write(state_->in, text.data() + written, text.size() - written);
    if (w < 0 && errno == EINTR) continue;
    // A child that no longer reads ends the loop quietly: SIGPIPE is ignored, so write fails with
    // EPIPE and the rest of the text is dropped.
    if (w <= 0) break;
    written += static_cast<size_t>(w);
  }
}

void RunningProcess::close_input() {
  if (state_->in >= 0) close(state_->in);
  state_->in = -1;
}

void RunningProcess::signal(int sig) {
  // Reaches the child alone, not its group as the time limit and the destructor do.
  kill(state_->pid, sig);
}

bool RunningProcess::wait_for_out(std::string_view text) {
  std::unique_lock lock(state_->mu);
  state_->changed.wait_until(lock, state_->deadline, [&] {
    return state_->out.find(text) != std::string::npos || state_->ended;
  });
  // Looks again instead of trusting ended, since the text may have come just before the output
  // closed.
  return state_->out.find(text) != std::string::npos;
}

std::string RunningProcess::out() const {
  std::lock_guard lock(state_->mu);
  return state_->out;
}

std::string RunningProcess::err() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

int RunningProcess::pid() const {
  return state_->pid;
}

ProcessResult RunningProcess::finish() {
  // Waits until both outputs have closed, so a process the child left behind with one of them open
  // can hold this up to the time limit.
  if (state_->reader.joinable()) state_->reader.join();
  int status = 0;
  waitpid(state_->pid, &status, 0);
  state_->finished = true;
  ProcessResult r;
  // A child killed at the time limit gives 128 + 9 = 137.
  r.code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  r.out = out();
  r.err = err();
  return r;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
  RunningProcess child(program, args, options);
  child.close_input();
  return child.finish();
}

std::string orvo_path() {
  const char* p = std::getenv("ORVO_BIN");
  if (!p || !*p) throw std::runtime_error("ORVO_BIN is not set; run the tests through ctest");
  return p;
}

std::string release_stand_in_path() {
  if (const char* p = std::getenv("ORVO_RELEASE_STAND_IN"); p && *p) return p;
  const std::string orvo = orvo_path();
  // "/b/orvo" gives "/b/orvo_release_stand_in". Without a slash, npos + 1 wraps to 0 and the name
  // stands alone.
  return orvo.substr(0, orvo.rfind('/') + 1) + "orvo_release_stand_in";
}

ProcessResult run_orvo(const std::vector<std::string>& args, const ProcessOptions& options) {
  return run_process(orvo_path(), args, options);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in tmpl itself.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
  return p.string();
}

std::string TempDir::write_program(const std::string& name, const std::string& content) const {
  // The stream is closed when write returns; Linux refuses to execute a file that is still open
  // for writing (ETXTBSY).
  const std::string p = write(name, content);
  std::filesystem::permissions(p, std::filesystem::perms(0755));
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

ProcessOptions private_orvo_options(const TempDir& home, std::string cwd) {
  ProcessOptions o;
  o.env = {{"ORVO_CONFIG_DIR", home.file("config")},
           {"ORVO_DATA_DIR", home.file("data")},
           {"ORVO_HOST_NAME", "desk"},
           {"HOME", home.path()},
           {"NO_COLOR", "1"},
           {"ORVO_SERVER", std::nullopt}};
  for (const char* proxy :
       {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    o.env[proxy] = std::nullopt;
  o.cwd = std::move(cwd);
  return o;
}

int gone_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is reaped, an ended child still holds its id and would pass for a living process.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return pid;
}

}  // namespace testing_support
