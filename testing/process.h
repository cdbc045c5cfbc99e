// Running a program as a child process in tests: arguments, standard input,
// extra environment, and the captured output and exit code.
#pragma once

#include <map>
#include <optional>
#include <string>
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
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// The orvo program built beside the tests (ORVO_BIN from CTest).
std::string orvo_path();
ProcessResult run_orvo(const std::vector<std::string>& args, const ProcessOptions& options = {});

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

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

}  // namespace testing_support
