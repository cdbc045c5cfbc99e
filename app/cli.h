// The command line of orvo: the command tree with its Korean help, the typed
// result of parsing, and the checks that turn --mode, --format and -r into
// values. The "help" word: `orvo help X` is `orvo X --help`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/argparse.h"
#include "base/error.h"
#include "base/version.h"
#include "chat/options.h"
#include "remote/wire/mode.h"

namespace orvo {

struct ChatFlags {
  bool vm = false;
  std::optional<std::string> project;
  std::string namespace_name;  // empty when not given
  std::optional<std::string> model;
  std::optional<std::string> mode;
  std::vector<std::string> allow;
  std::optional<std::string> name;
  std::optional<std::string> prompt;
  std::string format = "default";
  bool cont = false;
  std::optional<std::string> resume;  // "" when given without a value
  bool yes = false;
  bool allow_external = false;
  bool plain = false;
};

struct LoginCmd {
  std::optional<std::string> server;
  std::optional<std::string> id;
  bool password_stdin = false;
  bool insecure_http = false;
};
struct LogoutCmd {};
struct StatusCmd {};
struct ConnectCmd {
  std::optional<std::string> folder;
  std::string mode = "auto";
  std::vector<std::string> allow;
  std::optional<std::string> name;
  bool yes = false;
  bool ide = false;
};
struct UploadCmd {
  std::optional<std::string> folder;
  std::optional<std::string> project;
  std::string namespace_name = "default";
  std::optional<std::string> name;
  bool yes = false;
  bool list = false;
};
struct ChatCmd {
  std::optional<std::string> folder;
  ChatFlags flags;
};
struct DeleteCmd {
  int64_t id = 0;
  std::optional<std::string> project;
  std::string namespace_name = "default";
  bool yes = false;
};
struct UpdateCmd {
  bool check = false;
  bool yes = false;
};
struct LimitsCmd {
  bool markdown = false;
};
struct EnvCmd {};
struct DeviceProofCmd {};

using Commands = std::variant<LoginCmd, LogoutCmd, StatusCmd, ConnectCmd, UploadCmd, ChatCmd,
                              DeleteCmd, UpdateCmd, LimitsCmd, EnvCmd, DeviceProofCmd>;

struct Cli {
  std::optional<Commands> command;  // none: start the conversation
  std::optional<std::string> folder;
  ChatFlags flags;
};

// Either a parsed command line, or what to show and the code to end with
// (help and version: stdout, 0; parser errors and bare `device`: stderr, 2).
struct ParseResult {
  std::optional<Cli> cli;
  argparse::Exit exit;
};

const argparse::Command& build_cli();
// args: the process arguments, program name first. Applies the "help" word.
ParseResult parse_cli(std::vector<std::string> args);

enum class OutputFormat { Plain, JsonLines };

Result<remote::Mode> check_mode(std::string_view word);
Result<OutputFormat> check_format(std::string_view value);
Result<ResumeChoice> check_resume(const std::optional<std::string>& value);

}  // namespace orvo
