// The container, volume and compose side of the protection targets.
//   docker_targets(command, result, scope)  what one "docker" or
//       "docker-compose" simple command stops or removes; appends to
//       result.targets and may set result.block (ContainersUndetermined or
//       PruneOutside). The scope carries what the line around the command
//       decides for it: the folder it runs in after earlier folder changes,
//       the compose project and files set by environment assignments, and
//       whether it may talk to another docker daemon.
//   created_resources(command, output)  the container names, full container
//       ids and volume names a successful command created, sorted, unique.
//       A 64-hex id line of the output counts only when the whole line is one
//       creating docker command.
//   planned_resources(command)  the names a command will create (--name
//       values and volume names), to be looked up before it runs: a name that
//       already existed is not this folder's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/protect/targets.h"

namespace remote::protect {

struct DockerScope {
  // The folder the command runs in, relative to the work folder, after the
  // folder changes before it on the line; none when it runs in the work folder.
  std::optional<std::string> folder;
  // COMPOSE_PROJECT_NAME / COMPOSE_FILE assigned on the line.
  std::optional<std::string> env_project;
  std::optional<std::string> env_files;
  // The line may point docker at another daemon (DOCKER_HOST, DOCKER_CONTEXT),
  // or sets the compose variables in a way that cannot be read.
  bool undetermined = false;
};

void docker_targets(const SimpleCommand& command, ProtectTargets& result,
                    const DockerScope& scope = {});

std::vector<std::string> created_resources(std::string_view command, std::string_view output);
std::vector<std::string> planned_resources(std::string_view command);

// `base` followed by `path` unless `path` is absolute (or starts at the home
// folder), the way a shell reads a relative path after changing folder.
std::string join_folder(const std::optional<std::string>& base, std::string_view path);

}  // namespace remote::protect
