// One run of a program that reads its input from us and answers on its
// standard output, with limits on time and output, as the folder services
// ask for it (a credential helper, a version-control client):
//
//   PipedResult r = os::run_piped(run);
//
// The program runs through os::run (program.h) with the environment given
// and standard error discarded; past the run limit it is stopped with
// everything it started. Once it has ended, the output is waited for at most
// the output wait (something it started may still hold the pipe).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "os/program.h"

namespace orvo::os {

struct PipedRun {
  std::string program;  // a resolved path
  std::vector<std::string> args;
  std::string folder;
  EnvPairs env;                             // the child's whole environment
  std::string input;                        // written to standard input, which is then closed
  size_t output_limit = 0;                  // standard output past it is not read
  std::chrono::milliseconds run_limit{};    // then the child and its descendants are stopped
  std::chrono::milliseconds poll_step{};    // how often the child is checked without a pidfd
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

PipedResult run_piped(const PipedRun& run);

}  // namespace orvo::os
