// The reason an approval card gives for a command, computed by the client
// from the command, its shell and the ask's working folder.
//   approval_danger_reason   system-danger classes first; then, on a copy with
//                            paths inside the folder made relative, the
//                            shell-specific classes, nothing for a system change
//                            (the card speaks of that instead), and the
//                            command-wide risky classes
//   approval_risk_reason     the part after the rewrite
//   relativize_folder_paths  "/w/proj/src" -> "./src" for the folder /w/proj
//                            (Windows folders, verbatim and UNC forms on
//                            PowerShell and cmd.exe); a command holding a comma,
//                            a path that climbs out or holds expansions, and the
//                            folder itself stay as they are
//   uses_build_tool          the command runs go, mvn, npm, make, gradle, ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "remote/shell/shell.h"

namespace remote {

std::optional<std::string> approval_danger_reason(std::string_view command, Shell shell,
                                                  std::string_view folder);
std::optional<std::string> approval_risk_reason(std::string_view command, Shell shell);
std::string relativize_folder_paths(std::string_view command, Shell shell, std::string_view folder);
bool uses_build_tool(std::string_view command);

}  // namespace remote
