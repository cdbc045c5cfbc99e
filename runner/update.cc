/*
 * Supports restarting the program after its executable has been replaced: two flags and the saved
 * arguments tell whether and how to restart, relaunch runs the program as a child and waits for
 * it, and leftover ".old" files are deleted. remember_process_args has to run before the
 * build_restart_args without parameters, which otherwise works on an empty list. A mutex guards
 * the saved arguments, and the flags are atomics.
 */
#include "runner/update.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>

extern char** environ;

namespace orvo::update {
namespace {

std::atomic<bool> g_installed{false};
std::atomic<bool> g_continue{false};
std::mutex g_args_mutex;
std::vector<std::string> g_args;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A signed 64-bit decimal number: optional sign, then digits; a lone sign is not.
bool is_i64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() && (s[0] != '-' || s.size() > 1);
}

}  // namespace

void remove_old_files_in(const std::string& folder, const std::string& exe_name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string old = exe_name + ".old";
  while (dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    const bool plain = name == old;
    // The length test comes first, so the index and substr stay inside the name and at least one
    // character is left to check: for "app", "app.old.12" matches, while "app.old." and
    // "app.old.bak" do not.
    const bool numbered = name.size() > old.size() + 1 && name.starts_with(old) &&
                          name[old.size()] == '.' && all_digits(name.substr(old.size() + 1));
    if (plain || numbered) unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

void remove_old_files() {
  auto exe = current_exe_path();
  if (!exe) return;
  const size_t slash = exe->rfind('/');
  if (slash == std::string::npos) return;
  remove_old_files_in(slash == 0 ? "/" : exe->substr(0, slash), exe->substr(slash + 1));
}

void mark_installed(bool cont) {
  // Stored before g_installed, so a thread that sees was_installed() true also sees the choice
  // that belongs to it.
  g_continue = cont;
  g_installed = true;
}

bool was_installed() {
  return g_installed;
}

Result<std::string> current_exe_path() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminator and does not report truncation, so a completely filled buffer
  // counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size())
    return fail("이 실행 파일의 위치를 알 수 없습니다");
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::vector<std::string> build_restart_args(std::vector<std::string> args, bool cont) {
  if (!cont) return args;
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--resume" || a == "-r" || a == "--conv") {
      // The next argument goes with the flag only if it is a number: "--resume 42 x" becomes "x
      // -c", but in "--resume x" the x stays.
      if (i + 1 < args.size() && is_i64(args[i + 1])) ++i;
      continue;
    }
    if (a.starts_with("--resume=") || a.starts_with("--conv=")) continue;
    if (a.starts_with("-r")) {
      std::string_view rest = std::string_view(a).substr(2);
      while (!rest.empty() && rest[0] == '=') rest.remove_prefix(1);
      // "-r7" and "-r=7" are dropped; an argument such as "-rx" is kept.
      if (is_i64(rest)) continue;
    }
    out.push_back(a);
  }
  bool has_continue = false;
  for (const auto& a : out)
    has_continue = has_continue || a == "--continue" || a == "-c" || a == "update";
  if (!has_continue) out.push_back("-c");
  return out;
}

void remember_process_args(std::vector<std::string> args) {
  std::lock_guard lock(g_args_mutex);
  g_args = std::move(args);
}

std::vector<std::string> build_restart_args() {
  std::lock_guard lock(g_args_mutex);
  return build_restart_args(g_args, g_continue);
}

Result<int> relaunch(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, so rc is what gets rendered.
  const int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(Error(std::strerror(rc)).context("새 버전을 다시 띄우지 못했습니다"));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return fail(Error(std::strerror(errno)).context("새 버전을 다시 띄우지 못했습니다"));
  }
  // Follows the shell convention for a child ended by a signal: signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace orvo::update
