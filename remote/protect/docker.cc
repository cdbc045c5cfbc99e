/*
 * Turns one parsed docker command into the targets the protection decision checks, and separately
 * extracts the names and ids that a creating command brings into being. For targets, the walk
 * skips docker's global options, finds the subcommand and sends its operands to the container,
 * volume or compose branch. Words that cannot be known before the run and prune commands set a
 * block instead, which refuses the line without asking about single targets. The creation
 * functions parse a whole line themselves and return a sorted list without duplicates.
 */
#include "remote/protect/docker.h"

#include <algorithm>
#include <cstddef>

#include "base/utf8.h"
#include "remote/shell/command.h"
#include "remote/shell/parse_sh.h"

namespace remote::protect {
namespace {

// Where the parsers left a substitution or subexpression in a word.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::ranges::find(list, word) != list.end();
}

// Global options that send the command to another daemon than the one the
// checks ask.
bool names_other_daemon(std::string_view word) {
  // Both the separate and the attached spellings count; "-H" alone is handled by the list, so the
  // length test below only accepts one with its value attached.
  if (one_of(word, {"-H", "--host", "-c", "--context"})) return true;
  return word.starts_with("--host=") || word.starts_with("--context=") ||
         (word.starts_with("-H") && word.size() > 2);
}

// Collects the operands from index "from" on as volumes or containers. Finding an unknown word
// does not end the loop, but the block it sets outweighs the targets collected beside it.
void container_operands(const SimpleCommand& command, size_t from, bool volumes,
                        ProtectTargets& result) {
  // Names that arrive through xargs are only known at run time, for volumes
  // as for containers.
  if (command.via_xargs) {
    result.block = BlockKind::ContainersUndetermined;
    return;
  }
  const auto& args = command.args;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& word = args[i];
    // These options take the next word as their value. Without the extra step, "docker stop -t 10
    // web" would yield a container called "10".
    if (one_of(word, {"-t", "-s", "--time", "--signal", "--timeout"})) {
      ++i;
      continue;
    }
    if (word.starts_with("-")) continue;
    // A '$' or the parser's ellipsis marks text the shell fills in later. A '*' makes only a
    // container word unknown; in a volume word it is kept as part of the name.
    const bool unknown =
        contains(word, "$") || contains(word, kEllipsis) || (!volumes && contains(word, "*"));
    if (unknown) {
      result.block = BlockKind::ContainersUndetermined;
    } else if (volumes) {
      result.targets.push_back(Volume{word});
    } else {
      result.targets.push_back(Container{word});
    }
  }
}

std::vector<std::string> split_files(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    // The end is capped at the list's length, so the last piece needs no ':' after it and the next
    // start passes the end and stops the loop. Empty pieces are skipped: "a.yml::b.yml" gives two
    // files and "" gives none.
    const size_t end = std::min(list.find(':', start), list.size());
    if (end > start) out.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Reads compose options up to the subcommand and adds one Compose target if that subcommand is in
// the list below. The caller passes the index just after "compose", or 0 for docker-compose.
void compose_walk(const std::vector<std::string>& args, size_t from, const DockerScope& scope,
                  ProtectTargets& result) {
  Compose compose;
  std::optional<std::string> sub;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& word = args[i];
    const size_t eq = word.find('=');
    // Without an '=' the position is npos and substr returns the whole word, so "--file x" and
    // "--file=x" arrive at the same name.
    const std::string name = word.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string::npos) value = word.substr(eq + 1);
    // Options that are not used here are listed as well, because their value must be consumed: in
    // "--profile up down" the subcommand is "down", not "up".
    const bool takes_value =
        one_of(name, {"-p", "--project-name", "-f", "--file", "--project-directory", "--profile",
                      "--env-file", "--progress", "--parallel", "--ansi"});
    if (takes_value) {
      // The next word is taken only when the option had no '='; at the end of the line the value
      // stays unset.
      if (!value && i + 1 < args.size()) value = args[++i];
      if (name == "-p" || name == "--project-name") {
        compose.project = value;
      } else if (name == "-f" || name == "--file") {
        if (value) compose.files.push_back(*value);
      } else if (name == "--project-directory") {
        compose.directory = value;
      }
      continue;
    }
    if (name.starts_with("-")) continue;
    sub = word;
    break;
  }
  // Subcommands outside this list, such as "ps", and a line with no subcommand add no target.
  if (!sub || !one_of(utf8::ascii_lower(*sub),
                      {"rm", "up", "down", "stop", "kill", "pause", "create", "restart"})) {
    return;
  }
  // What the line around the command decides: the project and files from the
  // environment when the options give none, and every path read from the
  // folder the command runs in.
  if (!compose.project && scope.env_project) compose.project = scope.env_project;
  if (compose.files.empty() && scope.env_files) compose.files = split_files(*scope.env_files);
  if (scope.folder) {
    for (auto& file : compose.files) file = join_folder(scope.folder, file);
    // With a known folder the directory is filled in even when no option named one. After "cd
    // /srv/shop" it becomes "/srv/shop", which lets the decision see that the command works
    // elsewhere.
    compose.directory = join_folder(scope.folder, compose.directory.value_or("."));
  }
  result.targets.push_back(std::move(compose));
}

// Finds the subcommand and sends its operands to the matching branch. It only reports through
// other_daemon that an option points elsewhere; docker_targets decides what follows from that.
void docker_walk(const SimpleCommand& command, ProtectTargets& result, bool& other_daemon,
                 const DockerScope& scope) {
  const auto& args = command.args;
  if (command.program == "docker-compose") {
    compose_walk(args, 0, scope, result);
    return;
  }
  size_t i = 0;
  while (i < args.size()) {
    const std::string& word = args[i];
    if (names_other_daemon(word)) other_daemon = true;
    // Steps over the option and its value together, so that in "docker --context prod rm web" the
    // word "prod" is not read as the subcommand. If the value is missing, the index passes the end
    // and the check after the loop returns.
    if (one_of(word, {"-H", "-c", "-l", "--host", "--config", "--context", "--log-level"})) {
      i += 2;
    } else if (word.starts_with("-")) {
      ++i;
    } else {
      break;
    }
  }
  if (i >= args.size()) return;
  // Lower-cased only to pick the branch; the operands are read from the original words and keep
  // their case.
  const std::string sub = utf8::ascii_lower(args[i]);
  const std::string next = i + 1 < args.size() ? utf8::ascii_lower(args[i + 1]) : std::string();
  const bool has_next = i + 1 < args.size();
  if (one_of(sub, {"rm", "stop", "kill", "pause", "restart"})) {
    container_operands(command, i + 1, false, result);
  } else if (sub == "container" && has_next) {
    if (one_of(next, {"rm", "stop", "kill", "pause", "remove", "restart"})) {
      container_operands(command, i + 2, false, result);
    } else if (args[i + 1] == "prune") {
      // A prune names nothing that could be checked, so it becomes a block and not a target.
      result.block = BlockKind::PruneOutside;
    }
  } else if (sub == "volume" && has_next) {
    if (next == "rm" || next == "remove") {
      container_operands(command, i + 2, true, result);
    } else if (next == "prune") {
      result.block = BlockKind::PruneOutside;
    }
  } else if (sub == "system" && has_next && next == "prune") {
    result.block = BlockKind::PruneOutside;
  } else if (sub == "compose") {
    compose_walk(args, i + 1, scope, result);
  }
}

// Accepts exactly 64 hex digits, the length of a full container id. Shortened ids and ordinary
// output lines do not qualify.
bool is_full_id(std::string_view line) {
  return line.size() == 64 && std::ranges::all_of(line, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Whether a docker command's words begin with one of the creating forms.
bool creates(const std::vector<std::string>& args, bool& volume_create) {
  // Reset first, so that the caller gets a defined value on the early returns too.
  volume_create = false;
  if (args.empty()) return false;
  if (args[0] == "run" || args[0] == "create") return true;
  if (args.size() < 2) return false;
  if (args[0] == "container" && (args[1] == "run" || args[1] == "create")) return true;
  volume_create = args[0] == "volume" && args[1] == "create";
  return volume_create;
}

// The names a creating command gives: its --name values and, for a volume,
// the last word that is no option.
void given_names(const std::vector<std::string>& args, bool volume_create,
                 std::vector<std::string>& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--name" && i + 1 < args.size()) {
      out.push_back(args[++i]);
    } else if (args[i].starts_with("--name=")) {
      out.push_back(args[i].substr(7));
    }
  }
  if (volume_create && args.size() >= 3) {
    // Walks back from the last word and stops at index 2, so "volume" and "create" are not taken
    // as names. For "volume create --label k=v data" it picks "data" at index 4.
    for (size_t i = args.size(); i-- > 2;) {
      if (!args[i].starts_with("-")) {
        out.push_back(args[i]);
        break;
      }
    }
  }
}

std::vector<std::string> tidy(std::vector<std::string> names) {
  // A name with '$' is known only after the shell expands it, and recording the raw text would
  // match nothing real.
  std::erase_if(names, [](const std::string& n) { return n.empty() || contains(n, "$"); });
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

// Places a path in the folder a command runs in. Absolute, home and drive paths are returned as
// they are, as is any path when no base is known. ".." is kept unresolved: "/srv/shop" and "../x"
// give "/srv/shop/../x", so a later look at the text still finds the step outwards.
std::string join_folder(const std::optional<std::string>& base, std::string_view path) {
  if (!base || path.starts_with("/") || path.starts_with("~") || path.starts_with("\\") ||
      (path.size() >= 2 && path[1] == ':')) {
    return std::string(path);
  }
  std::string out = *base;
  while (out.size() > 1 && out.ends_with('/')) out.pop_back();
  if (path == "." || path.empty()) return out;
  return out + "/" + std::string(path);
}

void docker_targets(const SimpleCommand& command, ProtectTargets& result,
                    const DockerScope& scope) {
  // Remembers the count because result may already hold targets from earlier commands on the line;
  // only targets added by this command may trigger the block.
  const size_t before = result.targets.size();
  // Starts as true when the scope is undetermined, which is then treated like an option naming
  // another daemon.
  bool other_daemon = scope.undetermined;
  docker_walk(command, result, other_daemon, scope);
  // Containers of another daemon cannot be checked against this one.
  if (other_daemon && result.targets.size() > before) {
    result.block = BlockKind::ContainersUndetermined;
  }
}

// Gives the names a line would create, from its text alone and before there is any output; ids are
// therefore missing.
std::vector<std::string> planned_resources(std::string_view command) {
  const ParsedCommand parsed = danger::parse_sh_new(command);
  std::vector<std::string> names;
  for (const auto& cmd : parsed.commands) {
    bool volume_create = false;
    if (cmd.program == "docker" && creates(cmd.args, volume_create)) {
      given_names(cmd.args, volume_create, names);
    }
  }
  return tidy(std::move(names));
}

// Adds the ids that docker printed to the names on the line. The names are collected from each
// creating docker command, the ids under the stricter condition below.
std::vector<std::string> created_resources(std::string_view command, std::string_view output) {
  const ParsedCommand parsed = danger::parse_sh_new(command);
  std::vector<std::string> names;
  bool creating_found = false;
  for (const auto& cmd : parsed.commands) {
    bool volume_create = false;
    if (cmd.program != "docker" || !creates(cmd.args, volume_create)) continue;
    creating_found = true;
    given_names(cmd.args, volume_create, names);
  }
  // An id printed by some other command of the line (a "docker ps -q", an
  // echo) must not make a stranger's container ours: ids are read only when
  // the line is that one creating command.
  if (creating_found && parsed.commands.size() == 1 && !parsed.dynamic) {
    size_t start = 0;
    while (start < output.size()) {
      size_t end = output.find('\n', start);
      // The last line may lack a newline; it then runs to the end of the output, and the next
      // start ends the loop.
      if (end == std::string_view::npos) end = output.size();
      std::string_view line = output.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      line = utf8::trim(line);
      if (is_full_id(line)) names.emplace_back(line);
      start = end + 1;
    }
  }
  return tidy(std::move(names));
}

}  // namespace remote::protect
