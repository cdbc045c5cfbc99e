/*
 * Turns SIGINT into a call of ordinary code by way of a pipe. The handler writes one byte to it,
 * and a detached thread blocked in read wakes and runs the closure, which may therefore lock or
 * allocate as a handler may not. wake_fd() is the only state the two sides share.
 */
#include "os/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include "base/thread.h"
#include "os/standard_output.h"

namespace orvo::os {
namespace {

int& wake_fd() {
  static int fd = -1;
  return fd;
}

void interrupt_handler(int) {
  // write may change errno, which the interrupted code may be about to check.
  const int saved = errno;
  const unsigned char b = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd(), &b, 1);
  errno = saved;
}

void wait_and_run(int read_fd, const std::function<void()>& closure, bool every) {
  do {
    unsigned char b = 0;
    ssize_t n;
    do n = read(read_fd, &b, 1);
    while (n < 0 && errno == EINTR);
    // End of file or a read error ends the thread without running the closure.
    if (n != 1) return;
    closure();
  } while (every);
}

Result<void> install(std::function<void()> closure, bool every) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(Error(std::strerror(errno)).context("Ctrl-C 처리"));
  // With a full pipe the handler's write fails at once instead of blocking the interrupted thread.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  Result<void> started =
      orvo::start_detached("Ctrl-C 처리", wait_and_run, fds[0], std::move(closure), every);
  if (!started) {
    close(fds[0]);
    close(fds[1]);
    return started;
  }
  // Set before sigaction, so the first signal already finds the pipe.
  wake_fd() = fds[1];
  struct sigaction action = {};
  action.sa_handler = interrupt_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0)
    return fail(Error(std::strerror(errno)).context("Ctrl-C 처리"));
  return {};
}

Result<void> install_once(std::once_flag& once, std::function<void()> closure, bool every) {
  Result<void> installed = fail("Ctrl-C 처리를 이미 두었습니다");
  // A losing call keeps the error set above. A failed install returns normally and uses up the
  // flag too, so later calls also get that error.
  std::call_once(once, [&] { installed = install(std::move(closure), every); });
  return installed;
}

}  // namespace

Result<void> on_interrupt(std::function<void()> closure) {
  static std::once_flag once;
  return install_once(once, std::move(closure), false);
}

Result<void> on_each_interrupt(std::function<void()> closure) {
  static std::once_flag once;
  return install_once(once, std::move(closure), true);
}

void exit_now(int code) {
  // Only the two output streams: flushing every stream would wait for the
  // lock of standard input, which a thread blocked in a read holds.
  code = settle_standard_output(code);
  // _exit flushes no buffers, so this must happen first.
  std::cerr.flush();
  std::fflush(stderr);
  _exit(code);
}

}  // namespace orvo::os
