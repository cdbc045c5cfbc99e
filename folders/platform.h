// What the folder services ask of the platform layer. The program hands in
// its own functions (see folders/folder_platform.h); tests may hand in others.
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

#include "os/piped.h"

namespace orvo::folders {

// The records of a piped run are the platform layer's own (os/piped.h).
using os::EnvPairs;
using os::PipedResult;
using os::PipedRun;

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
