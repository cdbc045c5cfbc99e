// The kind of shell a command line is written for, in this order: a POSIX
// shell, PowerShell, cmd.exe. The runner's wire messages name them "sh",
// "power_shell" and "cmd".
#pragma once

#include <optional>
#include <string_view>

namespace remote {

enum class Shell { Sh = 0, PowerShell = 1, Cmd = 2 };

constexpr std::string_view shell_wire_name(Shell shell) {
  switch (shell) {
    case Shell::Sh:
      return "sh";
    case Shell::PowerShell:
      return "power_shell";
    case Shell::Cmd:
      return "cmd";
  }
  return "sh";
}

constexpr std::optional<Shell> shell_from_wire_name(std::string_view name) {
  if (name == "sh") return Shell::Sh;
  if (name == "power_shell") return Shell::PowerShell;
  if (name == "cmd") return Shell::Cmd;
  return std::nullopt;
}

}  // namespace remote
