#include "snapshot/git/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/fd.h"
#include "base/utf8.h"
#include "snapshot/disk.h"

extern char** environ;

namespace snapshot::git {

namespace {

std::atomic<uint64_t> temp_counter{0};

bool same_name(std::string_view a, std::string_view b) {
  return utf8::ascii_lower(a) == utf8::ascii_lower(b);
}

Error os_cause(int err, std::string_view what) {
  return Error(std::strerror(err)).context(std::string(what));
}

// Closes a descriptor once; -1 means already closed.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

// Writes the input to git's standard input and closes it. A write failure
// (git ended early) is left to git's exit code; the broken-pipe signal is
// blocked on this thread, and a pending one goes with the thread.
void write_input(int fd, std::string bytes) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fdio::write_all(fd, bytes);
  close(fd);
}

std::string first_line(std::string_view err) {
  std::string text = utf8::make_valid(err);
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) {
    text.resize(nl);
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return std::string(utf8::trim(text));
}

// git sets up and drops a compression state of about 256 KiB for every object
// it writes. glibc hands that memory back to the system at once and git
// faults it in again for the next object; over thousands of new files those
// page faults cost several times the hashing and compressing itself. A high
// trim threshold keeps the freed memory in the short-lived git process.
// Settings the user has made come after ours and win.
std::string malloc_tunables() {
  std::string value = "glibc.malloc.trim_threshold=67108864";
  if (const char* own = std::getenv("GLIBC_TUNABLES"); own != nullptr && *own != '\0') {
    value += ':';
    value += own;
  }
  return value;
}

}  // namespace

uint64_t next_temp_name() {
  return temp_counter.fetch_add(1);
}

bool is_hex_text(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Result<void> check_tree_id(std::string_view id) {
  if (id.size() < 40 || id.size() > 64 || !is_hex_text(id)) return fail("tree 값이 이상하다");
  return {};
}

GitCommand scrub_env() {
  GitCommand cmd;
  cmd.env_remove = {"GIT_DIR",
                    "GIT_WORK_TREE",
                    "GIT_INDEX_FILE",
                    "GIT_OBJECT_DIRECTORY",
                    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                    "GIT_COMMON_DIR",
                    "GIT_CEILING_DIRECTORIES"};
  cmd.env_set = {{"GIT_TERMINAL_PROMPT", "0"}, {"GLIBC_TUNABLES", malloc_tunables()}};
  // A repository's own configuration must not start programs of its choosing
  // while a snapshot is taken: no file-system monitor, no hooks.
  cmd.arg({"-c", "core.fsmonitor=", "-c", "core.hooksPath=/dev/null"});
  return cmd;
}

GitCommand store_cmd(const GitStore& store, const std::optional<std::string>& index) {
  GitCommand cmd = scrub_env();
  cmd.arg(
      {"--git-dir", store.git_dir, "--work-tree", store.work_tree, "-c", "core.quotepath=false"});
  cmd.cwd = store.work_tree;
  if (index) cmd.env_set.emplace_back("GIT_INDEX_FILE", *index);
  return cmd;
}

std::vector<std::string> child_environment(const GitCommand& cmd, char** base) {
  std::vector<std::string> out;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& r : cmd.env_remove) drop = drop || same_name(name, r);
    for (const auto& [n, v] : cmd.env_set) drop = drop || same_name(name, n);
    if (!drop) out.emplace_back(entry);
  }
  for (const auto& [n, v] : cmd.env_set) {
    std::erase_if(out,
                  [&](const std::string& e) { return same_name(e.substr(0, e.find('=')), n); });
    out.push_back(n + "=" + v);
  }
  return out;
}

Result<std::string> run_git(const GitCommand& cmd, const std::optional<std::string>& input,
                            std::initializer_list<int> accepted,
                            std::chrono::milliseconds timeout) {
  Pipe in, out, err;
  if ((input && !in.open()) || !out.open() || !err.open()) {
    return fail(os_cause(errno, "git 을 실행하지 못했다"));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&actions, cmd.cwd->c_str());
  // Its own process group, so that a run that overstays can be stopped with
  // every helper git started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<std::string> args{cmd.program};
  args.insert(args.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(cmd, environ);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, cmd.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return fail(os_cause(spawned, "git 을 실행하지 못했다"));
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  std::thread writer;
  if (input) {
    try {
      writer = std::thread(write_input, in.write, *input);
      in.write = -1;  // the thread closes it
    } catch (const std::system_error&) {
      close_fd(in.write);  // git sees the end of its input at once
    }
  }

  std::string collected[2];
  int fds[2] = {out.read, err.read};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  int read_error = 0;
  while ((fds[0] >= 0 || fds[1] >= 0) && !read_error) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int n = poll(polls, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (n < 0) {
      if (errno != EINTR) read_error = errno;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polls[i].revents == 0) continue;
      char buf[65536];
      const ssize_t got = read(fds[i], buf, sizeof buf);
      if (got > 0) {
        collected[i].append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        if (got < 0) read_error = errno;
        fds[i] = -1;  // the Pipe closes it
      }
    }
  }
  if (timed_out || read_error) kill(-pid, SIGKILL);

  int status = 0;
  int wait_error = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      wait_error = errno;
      break;
    }
  }
  // The helpers of a finished git may still hold the input open.
  if (timed_out || read_error || wait_error) kill(-pid, SIGKILL);
  if (writer.joinable()) writer.join();

  if (timed_out) {
    return fail("git 이 " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                "초 안에 끝나지 않아 멈췄다");
  }
  if (read_error) return fail(os_cause(read_error, "git 출력을 읽지 못했다"));
  if (wait_error) return fail(os_cause(wait_error, "git 을 기다리지 못했다"));

  const int code =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  for (int ok : accepted) {
    if (code == ok) return std::move(collected[0]);
  }
  return fail("git 실패: " + first_line(collected[1]));
}

void run_together(const std::vector<std::function<void()>>& jobs) {
  std::vector<std::thread> threads;
  size_t next = 1;
  try {
    for (; next < jobs.size(); ++next) threads.emplace_back(jobs[next]);
  } catch (const std::system_error&) {
    // No thread to spare: the calling thread does the rest.
  }
  if (!jobs.empty()) jobs[0]();
  for (; next < jobs.size(); ++next) jobs[next]();
  for (std::thread& t : threads) t.join();
}

std::vector<Result<std::string>> run_git_together(const std::vector<GitCommand>& cmds) {
  std::vector<Result<std::string>> results(cmds.size(), std::string());
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < cmds.size(); ++i) {
    jobs.emplace_back([&, i] { results[i] = run_git(cmds[i], std::nullopt, {0}); });
  }
  run_together(jobs);
  return results;
}

std::optional<std::string> git_query(const std::string& dir,
                                     std::initializer_list<std::string_view> args) {
  GitCommand cmd = scrub_env();
  cmd.arg({"-C", dir});
  cmd.arg(args);
  auto out = run_git(cmd, std::nullopt, {0});
  if (!out) return std::nullopt;
  std::string value = trimmed_value(*out);
  if (value.empty()) return std::nullopt;
  return value;
}

std::string literal_pathspec(std::string_view path) {
  return ":(literal)" + std::string(path);
}

std::string trimmed_value(std::string_view out) {
  return std::string(utf8::trim(utf8::make_valid(out)));
}

std::vector<std::string> split_nul_list(std::string_view out) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    if (end > start) items.push_back(utf8::make_valid(out.substr(start, end - start)));
    start = end + 1;
  }
  return items;
}

std::vector<std::string> line_list(std::string_view out) {
  const std::string text = utf8::make_valid(out);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> second_words(std::string_view out) {
  std::vector<std::string> words;
  for (const std::string& line : line_list(out)) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < line.size() && parts.size() < 2) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) parts.emplace_back(line.data() + start, i - start);
    }
    if (parts.size() == 2) words.emplace_back(parts[1]);
  }
  return words;
}

}  // namespace snapshot::git
