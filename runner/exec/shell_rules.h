// The rules for starting a shell command that do not depend on this system:
//   shell_program: the program and arguments for each shell kind.
//   windows_command_line: arguments joined into one Windows command line, the
//     form CommandLineToArgvW splits back.
//   clean_path_value / clean_child_env: the environment a command gets: no
//     secret-named variables, PATH without relative entries, the marker
//     NoDefaultCurrentDirectoryInExePath=1 and ORVO_OUT.
//   start_failure_message: what a command that could not start reports.
//   default_shell: the shell commands run in when none is asked for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/lookup.h"
#include "os/program.h"
#include "remote/shell/shell.h"

namespace orvo::os {

// Put before every PowerShell command so that it prints UTF-8.
inline constexpr std::string_view kPowerShellUtf8Prefix =
    "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; "
    "$OutputEncoding=[System.Text.Encoding]::UTF8; ";

struct ShellProgram {
  std::string program;  // a path, or a bare name when the look-up found none
  std::vector<std::string> args;
};

using ExeFinder = std::function<std::optional<std::string>(std::string_view)>;

// sh: /bin/sh -c command. PowerShell: pwsh, else powershell, as `find`
// answers (else the bare name "powershell"), with -NoProfile -NonInteractive
// -Command and the prefix before the command. cmd: cmd (else the bare name)
// with /D /S /C command.
ShellProgram shell_program(remote::Shell kind, std::string_view command, const ExeFinder& find);

std::string windows_command_line(const std::vector<std::string>& args);

// PATH with only its absolute folders, joined again in the same style; none
// when the folders cannot be joined back (a Windows folder holding a quote).
std::optional<std::string> clean_path_value(std::string_view value, PathStyle style);

// The environment of a command, from `base` (in its order): secret-named
// variables dropped, every PATH (any case) cleaned, any
// NoDefaultCurrentDirectoryInExePath replaced by one set to "1" at the end,
// then ORVO_OUT = the output folder's display form.
EnvPairs clean_child_env(const EnvPairs& base, std::string_view out_folder, PathStyle style);
// "NoDefaultCurrentDirectoryInExePath" in any ASCII case.
bool is_no_default_cwd_name(std::string_view name);

// E is the system's reason followed by " (os error N)". With
// `windows_path_limit`, a work folder of 248 characters or more adds the
// explanation of the Windows limit on a command's working folder.
// PowerShell when find_exe finds "pwsh" or "powershell", else the POSIX shell
// (this system has no cmd).
remote::Shell default_shell();

std::string start_failure_message(std::string_view error_text, std::string_view work_folder,
                                  bool windows_path_limit);

}  // namespace orvo::os
