// What the program's start hands to `upload`; the conversation takes
// chat/options.h and `connect` runner/connect/options.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "base/error.h"
#include "chat/options.h"
#include "remote/wire/mode.h"
#include "runner/connect/options.h"

namespace orvo {

struct UploadOptions {
  std::string folder = ".";
  std::optional<std::string> project;
  std::string namespace_name = "default";
  std::optional<std::string> name;
  bool yes = false;
  bool list = false;
};

// The error of a command whose part of the program is not in this build yet.
inline Error not_in_build(std::string_view command) {
  return Error("`orvo " + std::string(command) + "` 은(는) 아직 이 빌드에 들어 있지 않습니다");
}

}  // namespace orvo
