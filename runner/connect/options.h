// What `orvo connect` hands to the runner: the folder to serve, the allow
// rules given on the command line, the runner's label, whether the fully
// automatic mode was confirmed, and the execution mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "remote/wire/mode.h"

namespace orvo {

struct ConnectOptions {
  std::string folder = ".";
  std::vector<std::string> allow;
  std::optional<std::string> name;
  bool yes = false;
  remote::Mode mode = remote::Mode::Auto;
};

}  // namespace orvo
