// What the program's start hands to the conversation and to `upload`, with
// the execution mode, the output format and the resume choice already
// checked; `connect` takes runner/connect/options.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "base/error.h"
#include "remote/wire/mode.h"
#include "runner/connect/options.h"

namespace orvo {

struct ChatOptions {
  ResumeChoice resume;
  std::optional<std::string> folder;
  std::optional<std::string> project;
  std::string namespace_name;
  std::optional<std::string> model;
  std::vector<std::string> allow;
  std::optional<std::string> name;
  std::optional<std::string> prompt;
  bool vm = false;
  bool cont = false;
  bool yes = false;
  bool plain = false;
  bool json = false;
  bool allow_external = false;
  std::optional<remote::Mode> mode;
};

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
