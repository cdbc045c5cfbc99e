// What the folder services ask of the platform layer. The program hands in
// its own functions (see runner/folder_platform.h); tests may hand in others.
//   find_on_path(name)        the program's path on PATH, or none
//   run_capture(name, args, folder)  standard output of a run that exited 0
//                             within its time limit, else none
//   child_env()               the environment children start from
//   unique_token()            32 random hexadecimal digits
//   run_piped(run)            one run with piped standard input and output,
//                             stopped with everything it started when it
//                             runs too long
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::folders {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

struct PipedRun {
  std::string program;  // a resolved path
  std::vector<std::string> args;
  std::string folder;
  EnvPairs env;                             // the child's whole environment
  std::string input;                        // written to standard input, which is then closed
  size_t output_limit = 0;                  // standard output past it is not read
  std::chrono::milliseconds run_limit{};    // then the child and its descendants are stopped
  std::chrono::milliseconds poll_step{};    // how often the child is checked
  std::chrono::milliseconds output_wait{};  // for the output once the child ended
};

struct PipedResult {
  enum class Kind {
    NotStarted,  // the program could not be started
    PollFailed,  // the child's state could not be read; it was stopped
    TimedOut,    // it ran past the limit and was stopped
    Ended,
  };
  Kind kind = Kind::NotStarted;
  int exit_code = 0;                  // with Ended; a death by signal N is 128 + N
  std::optional<std::string> output;  // with Ended: none when it did not end in time
};

struct Platform {
  std::function<std::optional<std::string>(std::string_view name)> find_on_path;
  std::function<std::optional<std::string>(
      std::string_view program, const std::vector<std::string>& args, const std::string& folder)>
      run_capture;
  std::function<EnvPairs()> child_env;
  std::function<std::string()> unique_token;
  std::function<PipedResult(const PipedRun& run)> run_piped;
};

}  // namespace orvo::folders
