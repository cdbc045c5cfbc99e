/*
 * Works out from the text of a command line which processes, containers and ports its stopping
 * commands aim at, and sets a block when the text cannot tell. parse_targets sends Sh lines to the
 * POSIX walk and other shells to windows_targets, which parses once, gathers the folders and the
 * commands that may feed Stop-Process, and then hands each protected command in order to its own
 * reader. The readers append to one shared result, so a block does not remove targets already
 * found. describe turns such a result into one line of text.
 */
#include "remote/protect/targets.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/utf8.h"
#include "remote/protect/docker.h"
#include "remote/shell/command.h"

namespace remote::protect {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

template <class T>
std::optional<T> unsigned_number(std::string_view text) {
  // One leading '+' is accepted, so "+80" reads as 80, while "++80" and "-80" fail the digit test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // The number is read into 64 bits and only then compared with the limit of T: 70000 as a 16-bit
  // value is read, found above 65535 and rejected instead of being cut to 4464. Digits too many
  // for 64 bits show up in ec.
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() ||
      value > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

// Empty pieces are kept: "1,,2" gives three pieces and an empty text gives one. Callers rely on
// this, since an empty piece is no valid pid and so leads to a block.
std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string> lowered(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(utf8::ascii_lower(w));
  return out;
}

// Besides deciding whether a line is looked at, this keeps the protected commands out of the list
// that feeds Stop-Process.
bool is_protected_program(std::string_view program) {
  return program == "docker" || program == "taskkill" || program == "stop-process" ||
         program == "docker-compose";
}

// Expects lower-cased words, as the options are compared exactly.
void taskkill(const std::vector<std::string>& args, ProtectTargets& result) {
  if (args.empty()) {
    result.block = BlockKind::ProcessesUndetermined;
    return;
  }
  bool named = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // /s names another computer, /u and /p the account for it, and /fi a filter, so the processes
    // meant cannot be told from the line. Their value is skipped so that it is not read as an
    // option.
    if (word == "/s" || word == "/u" || word == "/p" || word == "/fi") {
      result.block = BlockKind::ProcessesUndetermined;
      ++i;
    } else if (word == "/im") {
      named = true;
      if (i + 1 < args.size()) result.targets.push_back(ProcessName{args[i + 1], false, true});
      ++i;
    } else if (word == "/pid") {
      named = true;
      // A /pid at the end of the line has no value and is read as an empty text: its single empty
      // piece is no pid, so the command blocks.
      for (const auto& piece : split_commas(i + 1 < args.size() ? args[i + 1] : "")) {
        if (auto pid = pid_number(piece)) {
          result.targets.push_back(Pid{*pid});
        } else {
          result.block = BlockKind::ProcessesUndetermined;
        }
      }
      ++i;
    }
  }
  if (!named) result.block = BlockKind::ProcessesUndetermined;
}

// Values of the named options: each value that follows one of the names,
// split at ','.
std::vector<std::string> option_values(const std::vector<std::string>& args,
                                       std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  // The loop stops before the last word, because an option standing there has no value.
  // "-localport 3000,3001" gives both ports.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (std::ranges::find(names, args[i]) == names.end()) continue;
    for (auto& piece : split_commas(args[i + 1])) out.push_back(std::move(piece));
  }
  return out;
}

bool is_plain_word(const std::string& word) {
  return word.empty() || !word.starts_with("-");
}

// The commands feeding a Stop-Process: true when one of them names the
// processes; a command that cannot be followed sets the block and ends it.
void examine_pipeline(const std::vector<const SimpleCommand*>& others,
                      const std::optional<std::string>& folder, ProtectTargets& result) {
  // These commands are passed over as no source of process ids; a pipeline made only of them
  // leaves source false and blocks.
  static constexpr std::string_view kPass[] = {"get-unique",     "out-string",    "sort-object",
                                               "start-sleep",    "where-object",  "set-location",
                                               "write-output",   "select-object", "select-string",
                                               "foreach-object", "measure-object"};
  bool source = false;
  for (const SimpleCommand* other : others) {
    const std::string& program = other->program;
    const std::vector<std::string> args = lowered(other->args);
    if (std::ranges::find(kPass, program) != std::end(kPass)) continue;
    if (program == "get-nettcpconnection") {
      const auto ports = option_values(args, {"-localport"});
      if (ports.empty() || !std::ranges::all_of(ports, [](const std::string& p) {
            return port_number(p).has_value();
          })) {
        result.block = BlockKind::ProcessesUndetermined;
        return;
      }
      for (const auto& p : ports) result.targets.push_back(Port{p});
      source = true;
    } else if (program == "get-content") {
      auto paths = option_values(args, {"-path", "-literalpath"});
      if (auto it = std::ranges::find_if(args, is_plain_word); it != args.end()) {
        paths.push_back(*it);
      }
      if (paths.empty() ||
          std::ranges::any_of(paths, [](const std::string& p) { return contains(p, "$"); })) {
        result.block = BlockKind::ProcessesUndetermined;
        return;
      }
      for (const auto& p : paths) result.targets.push_back(PidFile{join_folder(folder, p)});
      source = true;
    } else if (program == "get-process") {
      const auto ids = option_values(args, {"-id"});
      auto names = option_values(args, {"-name"});
      for (const auto& word : args) {
        // An id is a plain word as well: without this test "-id 42" would also add a process name
        // 42.
        if (is_plain_word(word) && std::ranges::find(ids, word) == ids.end()) {
          names.push_back(word);
        }
      }
      if (ids.empty() && names.empty()) {
        result.block = BlockKind::ProcessesUndetermined;
        return;
      }
      // The ids are collected first and become targets only after the names have been checked too,
      // so a bad id or name adds nothing from this command.
      std::vector<uint32_t> pids;
      for (const auto& id : ids) {
        auto pid = pid_number(id);
        if (!pid) {
          result.block = BlockKind::ProcessesUndetermined;
          return;
        }
        pids.push_back(*pid);
      }
      if (std::ranges::any_of(names, [](const std::string& n) { return contains(n, "$"); })) {
        result.block = BlockKind::ProcessesUndetermined;
        return;
      }
      for (uint32_t pid : pids) result.targets.push_back(Pid{pid});
      for (const auto& name : names) result.targets.push_back(ProcessName{name, false, true});
      source = true;
    } else {
      result.block = BlockKind::ProcessesUndetermined;
      return;
    }
  }
  if (!source) result.block = BlockKind::ProcessesUndetermined;
}

void stop_process(const SimpleCommand& command, const std::vector<std::string>& args,
                  const std::vector<const SimpleCommand*>& others,
                  const std::optional<std::string>& folder, ProtectTargets& result) {
  std::vector<std::string> ids, names;
  // Kept until the end instead of returning at once, so the words that can be read still become
  // targets beside the block.
  bool refuse = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "-id" || word == "-name") {
      if (i + 1 < args.size()) (word == "-id" ? ids : names).push_back(args[i + 1]);
      ++i;
    } else if (word == "-inputobject") {
      refuse = true;
      ++i;
    } else if (!word.starts_with("-")) {
      // A word without an option is an id, because Id is the first positional parameter of
      // Stop-Process.
      ids.push_back(word);
    }
  }
  // A command fed this way needs no id or name of its own, which is why the last test lets both
  // lists be empty for it.
  bool look_at_pipeline = command.via_xargs;
  for (const auto& entry : ids) {
    for (const auto& piece : split_commas(entry)) {
      if (auto pid = pid_number(piece)) {
        result.targets.push_back(Pid{*pid});
      } else if (contains(piece, kEllipsis)) {
        // The ellipsis marks an id that comes from a nested command, so the line's other commands
        // are searched for its source. In "12,abc" the 12 becomes a target and abc, being neither,
        // refuses.
        look_at_pipeline = true;
      } else {
        refuse = true;
      }
    }
  }
  for (const auto& entry : names) {
    for (const auto& piece : split_commas(entry)) {
      if (contains(piece, "$") || contains(piece, kEllipsis)) {
        refuse = true;
      } else {
        result.targets.push_back(ProcessName{piece, false, true});
      }
    }
  }
  if (look_at_pipeline) examine_pipeline(others, folder, result);
  if ((ids.empty() && names.empty() && !command.via_xargs) || refuse) {
    result.block = BlockKind::ProcessesUndetermined;
  }
}

// Environment names that change which daemon or compose project a docker
// command reaches; on these shells their assignment is not followed.
bool sets_docker_environment(std::string_view text) {
  const std::string lower = utf8::ascii_lower(text);
  return contains(lower, "docker_host") || contains(lower, "docker_context") ||
         contains(lower, "compose_project_name") || contains(lower, "compose_file");
}

ProtectTargets windows_targets(std::string_view text, Shell shell) {
  ProtectTargets result;
  const ParsedCommand parsed = parse_command(text, shell);
  if (std::ranges::none_of(parsed.commands, [](const SimpleCommand& c) {
        return is_protected_program(c.program);
      })) {
    return result;
  }
  auto is_folder_change = [](const SimpleCommand& c) {
    return c.program == "cd" || c.program == "pushd" || c.program == "set-location";
  };
  auto first_plain = [](const SimpleCommand& c) -> const std::string* {
    auto it = std::ranges::find_if(c.args, is_plain_word);
    return it == c.args.end() ? nullptr : &*it;
  };
  // The pointers refer into parsed.commands, which must stay unchanged while they are used. The
  // list is filled in a pass of its own, so a Stop-Process sees all the other commands wherever
  // they stand on the line.
  std::vector<const SimpleCommand*> others;
  for (const auto& c : parsed.commands) {
    if (is_folder_change(c)) {
      if (const std::string* f = first_plain(c)) result.folders.push_back(*f);
    }
    if (!is_protected_program(c.program)) others.push_back(&c);
  }
  DockerScope scope;
  scope.undetermined = sets_docker_environment(text);
  // This pass must follow the order of the line, since each folder change alters the scope of the
  // commands after it: "cd a" and then "cd b" leaves a/b.
  for (const auto& c : parsed.commands) {
    if (is_folder_change(c)) {
      if (const std::string* f = first_plain(c)) scope.folder = join_folder(scope.folder, *f);
      continue;
    }
    if (c.program == "docker" || c.program == "docker-compose") {
      // docker gets its words as typed, because container and volume names are case-sensitive; the
      // two readers below get lower-cased copies.
      docker_targets(c, result, scope);
    } else if (c.program == "taskkill") {
      taskkill(lowered(c.args), result);
    } else if (c.program == "stop-process") {
      stop_process(c, lowered(c.args), others, scope.folder, result);
    }
  }
  return result;
}

// Appends the text of one target to the caller's string. std::visit needs an overload for each
// kind of target, so a new kind without one does not compile.
struct Describe {
  std::string& out;
  void operator()(const Container& t) { out += "container " + t.name; }
  void operator()(const Volume& t) { out += "volume " + t.name; }
  void operator()(const Compose& t) {
    out += "compose";
    if (!t.files.empty()) {
      out += " files=";
      for (size_t i = 0; i < t.files.size(); ++i) out += (i ? "," : "") + t.files[i];
    }
    if (t.project) out += " project=" + *t.project;
    if (t.directory) out += " dir=" + *t.directory;
  }
  void operator()(const Pid& t) { out += "pid " + std::to_string(t.pid); }
  void operator()(const PidFile& t) { out += "pidfile " + t.path; }
  void operator()(const ProcessName& t) {
    // A pattern node* with full set and exact unset reads "name node* +full".
    out += "name " + t.pattern + (t.full ? " +full" : "") + (t.exact ? " +exact" : "");
  }
  void operator()(const Port& t) { out += "port " + t.text; }
};

}  // namespace

std::optional<uint32_t> pid_number(std::string_view text) {
  auto value = unsigned_number<uint32_t>(text);
  // Comparing an empty optional with 0 is false, so a text that is no number falls through and is
  // returned as none; "0" and "+0" become none here.
  if (value == 0u) return std::nullopt;
  return value;
}

std::optional<uint16_t> port_number(std::string_view text) {
  // Unlike a pid, 0 is accepted; 65536 gives none.
  return unsigned_number<uint16_t>(text);
}

ProtectTargets parse_targets(std::string_view text, Shell shell) {
  if (shell == Shell::Sh) return detail::posix_targets(text);
  return windows_targets(text, shell);
}

// Targets come first, in the order found, and the block last, as in "pid 42; block processes". An
// empty result gives an empty text.
std::string describe(const ProtectTargets& result) {
  std::string out;
  for (const auto& target : result.targets) {
    if (!out.empty()) out += "; ";
    std::visit(Describe{out}, target);
  }
  if (result.block) {
    if (!out.empty()) out += "; ";
    // A new kind of block needs a case here, or the text would end in a bare separator after the
    // targets.
    switch (*result.block) {
      case BlockKind::ContainersUndetermined:
        out += "block containers";
        break;
      case BlockKind::PruneOutside:
        out += "block prune";
        break;
      case BlockKind::ProcessesUndetermined:
        out += "block processes";
        break;
    }
  }
  return out;
}

}  // namespace remote::protect
