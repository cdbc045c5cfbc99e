/*
 * Clears away what earlier updates left beside the executable and starts the new one after a swap.
 * An install reports through mark_installed, which sets two atomic flags; the relaunch arguments
 * are then built from the stored start arguments and the continue flag. remember_process_args has
 * to run before that, or the list is empty. relaunch blocks until the child ends, so this process
 * stays on as its parent.
 */
#include "update/update.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "os/folders.h"
#include "os/owner_mark.h"
#include "os/program.h"
#include "os/self_exe.h"
#include "update/install.h"

namespace orvo::update {
namespace {

std::atomic<bool> g_installed{false};
std::atomic<bool> g_continue{false};

// The arguments this process was started with, for a relaunch. Reached from
// detached threads (an install from the chat): they live until the process
// ends, so that exit() never destroys them under such a thread.
struct StartArgs {
  std::mutex mu;
  std::vector<std::string> args;
};

StartArgs& start_args() {
  static StartArgs& state = *new StartArgs;
  return state;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A signed 64-bit decimal number: optional sign, then digits; a lone sign is not.
bool is_i64(std::string_view s) {
  // from_chars accepts a minus but no plus, so the plus is dropped first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The end check refuses "12a", and a number too large for 64 bits fails through ec.
  return ec == std::errc() && p == s.data() + s.size() && (s[0] != '-' || s.size() > 1);
}

}  // namespace

void remove_old_files_in(const std::string& folder, const std::string& exe_name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string old = exe_name + ".old";
  const std::string copy = "." + exe_name + ".new.";
  while (dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    const bool plain = name == old;
    const bool numbered = name.size() > old.size() + 1 && name.starts_with(old) &&
                          name[old.size()] == '.' && all_digits(name.substr(old.size() + 1));
    // A new copy whose install was killed before it was renamed in.
    bool left_copy = false;
    // The digits must fill the rest of the name, so ".orvo.new.12x" is not taken for a copy of
    // ours. A number too large for an int leaves the file alone, as does a process that still
    // runs.
    if (name.starts_with(copy) && all_digits(name.substr(copy.size()))) {
      int pid = 0;
      const std::string_view digits = name.substr(copy.size());
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      left_copy = ec == std::errc() && os::process_gone(pid);
    }
    // The name is resolved against the open folder, and flag 0 leaves directories in place. A
    // failed removal is ignored.
    if (plain || numbered || left_copy) unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

void remove_old_files() {
  os::sweep_owned_run_dirs(kRunFolderKind);
  auto exe = current_exe_path();
  if (!exe) return;
  const size_t slash = exe->rfind('/');
  if (slash == std::string::npos) return;
  // An executable directly under the root, such as "/orvo", has its slash at 0, and the folder
  // must then be "/" and not an empty string.
  remove_old_files_in(slash == 0 ? "/" : exe->substr(0, slash), exe->substr(slash + 1));
}

void mark_installed(bool cont) {
  // Stored before g_installed, so a thread that sees the install also sees its choice about the
  // conversation.
  g_continue = cont;
  g_installed = true;
}

bool was_installed() {
  return g_installed;
}

Result<std::string> current_exe_path() {
  std::optional<std::string> path = os::executable_path();
  if (!path) return fail("이 실행 파일의 위치를 알 수 없습니다");
  return std::move(*path);
}

std::vector<std::string> build_restart_args(std::vector<std::string> args, bool cont) {
  if (!cont) return args;
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--resume" || a == "-r" || a == "--conv") {
      // The next argument goes too only if it is a number: "-r 12" vanishes whole, while "-r foo"
      // leaves "foo" in the list.
      if (i + 1 < args.size() && is_i64(args[i + 1])) ++i;
      continue;
    }
    if (a.starts_with("--resume=") || a.starts_with("--conv=")) continue;
    if (a.starts_with("-r")) {
      // Covers the joined forms: "-r12", "-r=5" and "-r==-4" are dropped, but "-rx" has no number
      // after the flag and is kept.
      std::string_view rest = std::string_view(a).substr(2);
      while (!rest.empty() && rest[0] == '=') rest.remove_prefix(1);
      if (is_i64(rest)) continue;
    }
    out.push_back(a);
  }
  // One continue flag is enough, and the "update" command is restarted without one.
  bool has_continue = false;
  for (const auto& a : out)
    has_continue = has_continue || a == "--continue" || a == "-c" || a == "update";
  if (!has_continue) out.push_back("-c");
  return out;
}

void remember_process_args(std::vector<std::string> args) {
  StartArgs& state = start_args();
  std::lock_guard lock(state.mu);
  state.args = std::move(args);
}

std::vector<std::string> build_restart_args() {
  StartArgs& state = start_args();
  std::lock_guard lock(state.mu);
  return build_restart_args(state.args, g_continue);
}

Result<int> relaunch(const std::string& exe, const std::vector<std::string>& args) {
  // The new executable shares this terminal and its process group, so that
  // it is the one the terminal's keys reach.
  auto run = os::run(os::Program{.path = exe,
                                 .args = args,
                                 .in = os::Stream::Inherit,
                                 .out = os::Stream::Inherit,
                                 .err = os::Stream::Inherit,
                                 .own_group = false});
  // Fails only if the child could not be run; a child that ends with a non-zero code is a normal
  // result.
  if (!run)
    return fail(
        Error(std::strerror(run.error().error)).context("새 버전을 다시 띄우지 못했습니다"));
  return run->exit_code;
}

}  // namespace orvo::update
