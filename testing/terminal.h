// A pseudo-terminal for whole dialogues: a forked child runs the code under
// test with the terminal as its standard input, output and error, while the
// test reads what it writes and types the answers.
//
//   Terminal t([&] { return run_the_dialogue().has_value(); });
//   ASSERT_TRUE(t.expect("프로젝트: "));
//   t.type("2\n");
//   EXPECT_EQ(WEXITSTATUS(t.finish()), 0) << t.output();
//
// The child's exit code is 0 when the body returns true, 3 otherwise; it
// ends with _exit, so nothing of the test program runs after the body.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace testing_support {

class Terminal {
 public:
  template <class F>
  explicit Terminal(F body) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      const bool ok = body();
      std::cout.flush();
      std::cerr.flush();
      ::_exit(ok ? 0 : 3);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared after what earlier expects consumed
  // (all output is kept); false when the output ends first.
  bool expect(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || !read_some()) return false;
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
  // The child's wait status after reading its output to the end.
  int finish() {
    while (read_some()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  bool echo_on() const {
    struct termios t {};
    return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
  }
  const std::string& output() const { return output_; }

 private:
  bool read_some() {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return false;
    char buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

}  // namespace testing_support
