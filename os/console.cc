#include "os/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

#include "base/thread.h"
#include "base/utf8.h"

namespace orvo::os {
namespace {

constexpr int kCloseSignals[] = {SIGHUP, SIGTERM};
constexpr auto kCloseGrace = std::chrono::seconds(5);

struct CloseHook {
  std::function<void()> closure;
  int wake_fd = -1;  // write end; the handler writes the signal number
  struct sigaction previous[2] = {};
};

CloseHook& close_hook() {
  // Reached from detached threads: it lives until the process ends, so that
  // exit() never destroys it under them.
  static CloseHook& hook = *new CloseHook;
  return hook;
}

// The signal handler only passes the signal on to the hook's thread.
void console_close_handler(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = write(close_hook().wake_fd, &b, 1);
  errno = saved;
}

void run_close_hook(int read_fd) {
  unsigned char sig = 0;
  ssize_t n;
  do n = read(read_fd, &sig, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return;
  CloseHook& hook = close_hook();
  // The closure gets a bounded time, as a closing console window gives its
  // handlers, so that a closure that hangs cannot keep the process alive.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // Without a thread of its own the closure runs here, unbounded.
  if (orvo::start_detached("터미널 닫힘 처리", [&hook, done] {
        hook.closure();
        done->set_value();
      }))
    finished.wait_for(kCloseGrace);
  else
    hook.closure();
  // Then what would have happened without the hook: the earlier handler, or
  // the default action, which ends the process.
  for (size_t i = 0; i < std::size(kCloseSignals); ++i)
    if (kCloseSignals[i] == sig) sigaction(sig, &hook.previous[i], nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

}  // namespace

bool flush_terminal_input(int fd) {
  if (!isatty(fd)) return false;
  int waiting = 0;
  const bool counted = ioctl(fd, FIONREAD, &waiting) == 0;
  tcflush(fd, TCIFLUSH);
  return counted && waiting > 0;
}

bool flush_console_input() {
  return flush_terminal_input(STDIN_FILENO);
}

void discard_console_input() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

bool enable_terminal_output() {
  return isatty(STDOUT_FILENO) != 0;
}

bool in_classic_console() {
  return std::getenv("WT_SESSION") == nullptr && std::getenv("TERM_PROGRAM") == nullptr;
}

Result<void> on_console_close(std::function<void()> closure) {
  static std::once_flag once;
  Result<void> installed = fail("터미널 닫힘 처리를 이미 두었습니다");
  std::call_once(once, [&] {
    CloseHook& hook = close_hook();
    hook.closure = std::move(closure);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      installed = fail(Error(std::strerror(errno)).context("터미널 닫힘 처리"));
      return;
    }
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    installed = orvo::start_detached("터미널 닫힘 처리", run_close_hook, fds[0]);
    if (!installed) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    hook.wake_fd = fds[1];
    for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
      struct sigaction action = {};
      action.sa_handler = console_close_handler;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(kCloseSignals[i], nullptr, &hook.previous[i]);
      // A signal this process was told to ignore (nohup) stays ignored.
      if (!(hook.previous[i].sa_flags & SA_SIGINFO) && hook.previous[i].sa_handler == SIG_IGN)
        continue;
      sigaction(kCloseSignals[i], &action, nullptr);
    }
  });
  return installed;
}

bool looks_mangled_by_pipe(std::string_view text) {
  size_t questions = 0;
  size_t visible = 0;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    const char32_t c = utf8::next(text, i);
    if (c == '?') ++questions;
    if (!utf8::is_white_space(c)) ++visible;
  }
  return questions >= 3 && 3 * questions >= visible;
}

}  // namespace orvo::os
