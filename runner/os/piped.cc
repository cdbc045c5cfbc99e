#include "runner/os/piped.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "remote/fdio.h"
#include "runner/os/spawn.h"

namespace orvo::os {

namespace {

using Clock = std::chrono::steady_clock;
using folders::PipedResult;

// The output as the reader thread hands it over, once.
struct Delivery {
  std::mutex mu;
  std::condition_variable ready;
  std::optional<std::string> bytes;
};

// Writes the input and closes the pipe. A child that ended early makes the
// write fail; the broken-pipe signal is blocked on this thread and a pending
// one goes with it.
void write_input(int fd, std::string input) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  fdio::write_all(fd, input);
  close(fd);
}

// Reads until the output ends, a read fails or `limit` bytes are in; then
// closes the pipe and hands over what it read.
void read_output(int fd, size_t limit, const std::shared_ptr<Delivery>& delivery) {
  std::string bytes;
  char buf[8192];
  while (bytes.size() < limit) {
    const ssize_t got = read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buf, static_cast<size_t>(got));
  }
  close(fd);
  std::lock_guard lock(delivery->mu);
  delivery->bytes = std::move(bytes);
  delivery->ready.notify_all();
}

// Starts a detached thread; false when none could be started.
template <class F>
bool detach(F&& body) {
  try {
    std::thread(std::forward<F>(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

PipedResult run_piped(const folders::PipedRun& run) {
  PipeEnds input, output;
  if (!input.open() || !output.open()) return {PipedResult::Kind::NotStarted, 0, std::nullopt};
  std::expected<RunningCommand, int> started =
      start_program({run.program, run.args}, run.folder, run.env, input.read, output.write, -1);
  if (!started) return {PipedResult::Kind::NotStarted, 0, std::nullopt};
  RunningCommand cmd = std::move(*started);
  close(std::exchange(input.read, -1));
  close(std::exchange(output.write, -1));

  const int in_fd = std::exchange(input.write, -1);
  if (!detach([in_fd, text = run.input] { write_input(in_fd, text); })) close(in_fd);
  auto delivery = std::make_shared<Delivery>();
  const int out_fd = std::exchange(output.read, -1);
  if (!detach(
          [out_fd, limit = run.output_limit, delivery] { read_output(out_fd, limit, delivery); })) {
    // No reader: the output never comes, as with a reader that waits on a
    // pipe some descendant keeps open.
    close(out_fd);
  }

  const Clock::time_point polling = Clock::now();
  for (;;) {
    if (poll_exit(cmd)) break;
    if (Clock::now() - polling >= run.run_limit) {
      kill_child(cmd);
      return {PipedResult::Kind::TimedOut, 0, std::nullopt};
    }
    wait_a_while(cmd, run.poll_step);
  }
  if (cmd.exit.kind != ExitState::Exited) {
    kill_child(cmd);
    return {PipedResult::Kind::PollFailed, 0, std::nullopt};
  }
  PipedResult result{PipedResult::Kind::Ended, cmd.exit.code, std::nullopt};
  std::unique_lock lock(delivery->mu);
  if (delivery->ready.wait_for(lock, run.output_wait, [&] { return delivery->bytes.has_value(); }))
    result.output = std::move(delivery->bytes);
  return result;
}

}  // namespace orvo::os
