// What the program's start hands to the conversation, with the execution
// mode and the resume choice already checked (app/cli.h reads them from the
// command line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/wire/mode.h"

namespace orvo {

enum class ResumeKind { NoResume, ChooseFromList, Conversation };
struct ResumeChoice {
  ResumeKind kind = ResumeKind::NoResume;
  int64_t conversation = 0;
  bool operator==(const ResumeChoice&) const = default;
};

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

}  // namespace orvo
