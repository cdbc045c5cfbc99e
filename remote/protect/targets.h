// What a shell command would stop or remove, read from its text alone.
//   parse_targets(text, shell)  the process ids, name patterns, ports, PID
//       files, containers, volumes and compose projects the command names,
//       the folders it changes into, and a block kind when its victims cannot
//       be known before it runs. Pure; never fails.
//   docker_targets(command, result)  adds what one "docker" or
//       "docker-compose" simple command stops or removes (remote/protect/docker.h).
//   pid_number / port_number  the two number forms of the walks.
// The POSIX walk lives in remote/protect/posix_walk.cc, the PowerShell and
// cmd.exe walk in remote/protect/targets.cc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "remote/shell/shell.h"

namespace remote {
struct SimpleCommand;
}

namespace remote::protect {

struct Container {
  std::string name;
  bool operator==(const Container&) const = default;
};
struct Volume {
  std::string name;
  bool operator==(const Volume&) const = default;
};
struct Compose {
  std::vector<std::string> files;
  std::optional<std::string> project;
  std::optional<std::string> directory;
  bool operator==(const Compose&) const = default;
};
struct Pid {
  uint32_t pid = 0;
  bool operator==(const Pid&) const = default;
};
struct PidFile {
  std::string path;
  bool operator==(const PidFile&) const = default;
};
struct ProcessName {
  std::string pattern;
  bool full = false;   // matched against the whole command line
  bool exact = false;  // the whole name must match
  bool operator==(const ProcessName&) const = default;
};
struct Port {
  std::string text;  // as written: "3000", ":3000", "tcp:3000"
  bool operator==(const Port&) const = default;
};

using ProtectTarget = std::variant<Container, Volume, Compose, Pid, PidFile, ProcessName, Port>;

enum class BlockKind { ContainersUndetermined, PruneOutside, ProcessesUndetermined };

struct ProtectTargets {
  std::vector<ProtectTarget> targets;
  std::vector<std::string> folders;
  std::optional<BlockKind> block;

  bool empty() const { return targets.empty() && !block; }
  bool operator==(const ProtectTargets&) const = default;
};

ProtectTargets parse_targets(std::string_view text, Shell shell);

// A text of at most one leading '+' and one or more ASCII digits that fits 32
// bits and is not zero.
std::optional<uint32_t> pid_number(std::string_view text);
// The same form within 16 bits; zero is accepted.
std::optional<uint16_t> port_number(std::string_view text);

// One line per target and the block kind, for logs and test expectations:
// "pid 12", "name node +full +exact", "port :3000", "pidfile a.pid",
// "container web", "volume data", "compose files=a,b project=p dir=d",
// "block processes|containers|prune".
std::string describe(const ProtectTargets& result);

namespace detail {
// The POSIX walk (the sh branch of parse_targets).
ProtectTargets posix_targets(std::string_view text);
}  // namespace detail

}  // namespace remote::protect
