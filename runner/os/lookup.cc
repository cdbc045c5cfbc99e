/*
 * Finds programs on PATH and runs them for their output. A lookup takes the PATH value, splits it
 * into folders, skips those that aren't absolute and returns the first executable file.
 * run_capture joins that lookup to run_capture_path, which starts the program in its own process
 * group, reads its output through a pipe and gives up at a deadline. Failures come back as an
 * empty optional without a cause.
 */
#include "runner/os/lookup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "base/utf8.h"
#include "runner/os/shellenv.h"

// Handed to the started program as its environment; the imported one from shellenv is used here
// for the PATH search.
extern char** environ;

namespace orvo::os {
namespace {

bool is_sep(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps empty pieces: "a::b" gives "a", "" and "b", and an empty string gives one empty piece, so
// the result has at least one element.
std::vector<std::string> split_at(std::string_view s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Follows links, and accepts an execute bit for owner, group or others, so a hit may still be a
// file this user can't run.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The PATH value a search uses: the imported environment's "PATH" when an
// import loaded one, else this process's.
std::optional<std::string> search_path_value() {
  if (const auto env = shellenv::loaded_env()) {
    for (const auto& [name, value] : *env)
      if (name == "PATH") return value;
    // An imported environment without PATH ends the search; this process's own PATH is not used
    // instead.
    return std::nullopt;
  }
  const char* p = std::getenv("PATH");
  if (!p) return std::nullopt;
  return std::string(p);
}

// How long the output may stay open after the program itself has ended.
constexpr std::chrono::seconds kOutputGrace{2};

// Closes a descriptor when it goes out of scope.
struct Fd {
  // -1 means nothing to close. Code that closes the descriptor itself must set this, or the
  // destructor would close a number that may by then belong to another file.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

enum class Wait { Ended, Gone, Running };

// Waits for the child until the deadline. Gone: it was reaped elsewhere (its
// id may already be another process's, so it must not be signalled).
Wait wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return Wait::Ended;
    if (r < 0 && errno != EINTR) return Wait::Gone;
    // Tested after waitpid, so a child that has already ended counts as Ended even when the
    // deadline has passed. The pauses between tries grow from 1 ms to 2, 4, 8 and 16, then stay at
    // 20.
    if (std::chrono::steady_clock::now() >= deadline) return Wait::Running;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

// In the Windows style, quotes are dropped and protect a semicolon: "C:\a;b";D:\c gives C:\a;b and
// D:\c.
std::vector<std::string> split_path_list(std::string_view value, PathStyle style) {
  if (style == PathStyle::Posix) return split_at(value, ':');
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : value) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// C:tools and \tools are not absolute here, since each still depends on a current drive or folder.
bool is_absolute_folder(std::string_view e, PathStyle style) {
  if (style == PathStyle::Posix) return !e.empty() && e[0] == '/';
  // A drive and a root: C:\ or C:/.
  if (e.size() >= 3 && is_ascii_letter(e[0]) && e[1] == ':' && is_sep(e[2])) return true;
  // A network or device prefix: \\server\share, \\?\C:\, \\.\pipe.
  return e.size() >= 3 && is_sep(e[0]) && is_sep(e[1]) && !is_sep(e[2]);
}

// The default stands in for a missing value, not for an empty one, which gives a single empty
// extension.
std::vector<std::string> pathext_list(std::optional<std::string_view> pathext) {
  std::vector<std::string> out = split_at(pathext.value_or(".EXE;.CMD;.BAT;.COM"), ';');
  for (auto& piece : out) piece = utf8::ascii_lower(piece);
  return out;
}

// The one empty extension makes the search try the name as it is; an empty list would try nothing.
std::vector<std::string> program_extensions() {
  return {""};
}

// Compares whole path parts without regard to ASCII case, so a folder named WindowsAppsOld doesn't
// match.
bool in_windows_apps(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !is_sep(path[end])) ++end;
    if (utf8::ascii_lower(path.substr(start, end - start)) == "windowsapps") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> search_in(std::string_view path_value, std::string_view name,
                                     const std::vector<std::string>& extensions) {
  for (const std::string& folder : split_path_list(path_value, kHostPathStyle)) {
    // Also drops empty pieces and ".", so the current folder is not searched, and ensures that
    // base.back() below has a character to read.
    if (!is_absolute_folder(folder, kHostPathStyle)) continue;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    base += name;
    // All extensions are tried in one folder before the next, so the order of PATH outranks that
    // of the extensions.
    for (const std::string& ext : extensions) {
      std::string candidate = base + ext;
      if (is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> search_path(std::string_view name,
                                       const std::vector<std::string>& extensions) {
  const auto value = search_path_value();
  if (!value) return std::nullopt;
  return search_in(*value, name, extensions);
}

std::optional<std::string> find_on_path(std::string_view name) {
  return search_path(name, program_extensions());
}

std::optional<std::string> find_exe(std::string_view name) {
  auto found = search_path(name, program_extensions());
  // Just the first hit is judged: when it lies in such a folder the answer is none, and later PATH
  // folders are not tried.
  if (found && in_windows_apps(*found)) return std::nullopt;
  return found;
}

remote::Shell default_shell() {
  return find_exe("pwsh") || find_exe("powershell") ? remote::Shell::PowerShell : remote::Shell::Sh;
}

std::optional<std::string> run_capture(std::string_view program,
                                       const std::vector<std::string>& args,
                                       const std::string& folder) {
  const auto exe = find_on_path(program);
  if (!exe) return std::nullopt;
  return run_capture_path(*exe, args, folder, kCaptureTimeLimit);
}

// Gives the standard output, made valid UTF-8, if the program exits with 0 within the limit; its
// error output is discarded.
std::optional<std::string> run_capture_path(const std::string& exe,
                                            const std::vector<std::string>& args,
                                            const std::string& folder,
                                            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile, which could otherwise
  // hold the output open. The dup2 below gives the child a copy without that flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  Fd read_end{pipe_fds[0]};
  Fd write_end{pipe_fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // A group of its own, so that a run past the limit is stopped together with
  // whatever it started; signals as a fresh program expects them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  // While this process held a write end, the read below would not see the end of the output.
  close(write_end.fd);
  write_end.fd = -1;

  // Read until the output closes. A program that ended while something it
  // started still holds the output gets a short grace, then its output so far
  // stands; a program still running at the deadline is killed with its group.
  std::string out;
  int status = 0;
  bool reaped = false;
  auto stop_reading = deadline;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= stop_reading) break;
    auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(stop_reading - now);
    // Until the child is reaped, waits stay near 50 ms so that its end is noticed even when it
    // prints nothing.
    if (!reaped) slice = std::min(slice, std::chrono::milliseconds(50));
    pollfd p{read_end.fd, POLLIN, 0};
    // The cast above cuts off fractions, so the extra millisecond keeps a remainder below 1 ms
    // from turning into a busy loop.
    const int n = poll(&p, 1, static_cast<int>(slice.count()) + 1);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) {
      char buf[65536];
      const ssize_t got = read(read_end.fd, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
      if (got > 0) out.append(buf, static_cast<size_t>(got));
    }
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      // The grace can't extend the limit: with 10 s allowed, a program that ends at 3 s is read
      // until 5 s at most, one that ends at 9 s until 10 s.
      stop_reading = std::min(deadline, std::chrono::steady_clock::now() + kOutputGrace);
    }
  }
  // The output may close before the program ends, so it still gets the rest of its time here. A
  // reaped child must not be waited for again.
  const Wait waited = reaped ? Wait::Ended : wait_until(pid, deadline, status);
  if (waited == Wait::Gone) return std::nullopt;
  if (waited == Wait::Running) {
    // The negative id addresses the whole group, whose id equals the child's because the spawn
    // asked for group 0.
    kill(-pid, SIGKILL);
    // Collects the killed child so that it doesn't stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  // Death by a signal or a nonzero exit code discards the output, even if some was read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return utf8::make_valid(out);
}

}  // namespace orvo::os
