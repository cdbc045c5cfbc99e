// The protection decision: a command may stop processes or remove containers,
// volumes and compose projects only when they belong to this folder.
//   check_targets(command, shell, host)  none, or the whole refusal text.
//   block_message(reason, detail, advice)  the refusal text.
//   check_compose_project(project, strict, host)  the compose ownership test.
//   is_within / mentions_folder  the folder tests (case and slash direction
//       ignored on drive and network paths).
//   default_compose_project(folder)  the project name compose gives a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "remote/protect/host_services.h"
#include "remote/shell/shell.h"

namespace remote::protect {

std::optional<std::string> check_targets(std::string_view command, Shell shell, HostServices& host);

std::string block_message(std::string_view reason, const std::optional<std::string>& detail,
                          std::string_view advice);

std::optional<std::string> check_compose_project(const std::string& project, bool strict,
                                                 HostServices& host);

std::string norm_path(std::string_view path);
std::string norm_dir(std::string_view path);
bool is_within(std::string_view path, std::string_view folder);
bool mentions_folder(std::string_view text, std::string_view folder);
std::string default_compose_project(std::string_view folder);

}  // namespace remote::protect
