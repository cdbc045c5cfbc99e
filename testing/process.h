// Running a program as a child process in tests: arguments, standard input,
// extra environment, and the captured output and exit code; run_process for a
// whole run at once, RunningProcess to talk to the child while it runs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int code = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string input;                                      // written to standard input
  std::map<std::string, std::optional<std::string>> env;  // set, or unset when empty optional
  std::string cwd;                                        // empty: inherit
  int timeout_seconds = 60;
  // Standard input and output on one pseudo-terminal (no echo, output bytes
  // as written) instead of pipes; standard error stays a pipe.
  bool terminal = false;
  // Standard output opened on this file instead of a pipe (out stays empty),
  // e.g. "/dev/full".
  std::string output_file{};
  // Standard output a pipe whose reading end is closed before the child
  // starts, with the broken-pipe signal ignored (as many launchers leave
  // it), so that the child's writes fail with EPIPE.
  bool output_unread = false;
  // Standard descriptors (0, 1, 2) the child starts with closed.
  std::vector<int> closed{};
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// The id of a child that has ended and been reaped: a process that is gone.
int gone_pid();

// A child the test talks to while it runs: more standard input, a signal,
// and waits for a text in its output. The options' input is written at the
// start; standard input stays open until close_input or finish. Past the
// options' time limit the child's process group is killed.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args,
                 const ProcessOptions& options = {});
  // Kills the process group when finish was not called.
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  void write(std::string_view text);
  void close_input();
  void signal(int sig);
  // True once standard output holds the text; false when the output ended
  // or the time limit passed first.
  bool wait_for_out(std::string_view text);
  std::string out() const;
  std::string err() const;
  int pid() const;
  // Waits for the end and gives code and output; standard input is left as
  // it is (a child that reads to its end needs close_input first).
  ProcessResult finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The orvo program built beside the tests (ORVO_BIN from CTest).
std::string orvo_path();
ProcessResult run_orvo(const std::vector<std::string>& args, const ProcessOptions& options = {});
// The small program that stands in for a release of orvo
// (testing/release_stand_in_main.cc): ORVO_RELEASE_STAND_IN, else beside orvo.
std::string release_stand_in_path();

// A fresh temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (creating folders on the way) and returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  // The same, for a file everyone may run (mode 0755).
  std::string write_program(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// Options for running orvo as a user of its own: configuration and data under
// `home`, host name "desk", no colours, and no server address or proxy taken
// from the test's environment; the work folder is `cwd`.
ProcessOptions private_orvo_options(const TempDir& home, std::string cwd);

}  // namespace testing_support
