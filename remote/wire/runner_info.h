// The runner's description of itself and its folder, sent as "info" when it
// registers: the computer, system, processor and shell, the folder with its
// git and Subversion facts, the tools found, version, protocol, client kind
// and the operation families supported.
//
// A default-built RunnerInfo already holds this build's fixed values (system
// "linux", shell "sh", version, protocol 2, client "terminal", every operation
// family); the registering code fills the host, processor, folder, git, svn
// and tools.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "base/version.h"
#include "remote/shell/shell.h"

namespace remote::wire {

using Shell = remote::Shell;

struct GitInfo {
  std::optional<std::string> branch;  // null on a detached head
  std::optional<std::string> commit;  // null when none
  bool dirty = false;
  std::optional<std::string> origin;  // left out when none
  std::optional<std::string> root;    // left out when none
};

struct ToolCheck {
  std::string name;
  bool found = false;
  std::optional<std::string> version;  // null when none
};

// The tool names probed, in the order they are reported.
std::span<const std::string_view> probed_tools();
// The operation families this runner supports, in the order they are sent.
std::span<const std::string_view> supported_ops();

struct RunnerInfo {
  std::string host;
  std::string os = "linux";
  std::string arch;  // the processor; filled by the registering code
  Shell shell = Shell::Sh;
  std::string folder;
  std::optional<GitInfo> git;           // null when none
  std::optional<std::string> svn;       // left out when none
  std::optional<std::string> svn_root;  // left out when none
  std::optional<std::string> svn_uuid;  // left out when none
  std::vector<ToolCheck> tools;
  std::string version = orvo::kVersion;
  uint32_t protocol = orvo::kProtocol;
  std::string client = "terminal";  // "ide" when attached through the IDE hand-over
  std::vector<std::string> ops = {supported_ops().begin(), supported_ops().end()};
};

// The host to report: the runner label when it holds anything but white
// space (sent unchanged, surrounding spaces included), else the computer's name.
std::string runner_host(std::string_view label, std::string_view computer_name);

std::string_view shell_value(Shell s);
json::Value runner_info_to_value(const RunnerInfo& info);
json::Value git_info_to_value(const GitInfo& g);
json::Value tool_check_to_value(const ToolCheck& t);

// The position of the first entry equal to name, or, when name holds
// non-ASCII text, to name with its conjoining Hangul jamo composed.
std::optional<size_t> position_of_name(std::span<const std::string> entries, std::string_view name);

}  // namespace remote::wire
