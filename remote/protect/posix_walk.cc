// The walk over POSIX shell command lines: kill and its relatives, the
// statements and pipelines that feed them, PID files, ports and name patterns.
#include <algorithm>
#include <cstddef>

#include "base/utf8.h"
#include "remote/danger/hard_block.h"
#include "remote/danger/kill_words.h"
#include "remote/protect/docker.h"
#include "remote/protect/targets.h"
#include "remote/shell/command.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/statements.h"
#include "remote/shell/word_tests.h"

namespace remote::protect {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::ranges::find(list, word) != list.end();
}

bool is_plain_word(const std::string& word) {
  return word.empty() || !word.starts_with("-");
}

// "-xf": at least two characters, one '-', and the letter somewhere after it.
bool cluster_has(const std::vector<std::string>& args, char letter) {
  // The check on the second character keeps long options out: without it "--exact" would pass for
  // the letter x.
  return std::ranges::any_of(args, [letter](const std::string& a) {
    return a.size() >= 2 && a[0] == '-' && a[1] != '-' && a.find(letter, 1) != std::string::npos;
  });
}

std::vector<SimpleCommand> stage_commands(const std::string& stage) {
  return danger::parse_sh_new(stage).commands;
}

// Name patterns of pgrep, pkill and killall: words that are no option and no
// option's value.
std::vector<std::string> name_patterns(const std::vector<std::string>& args, bool killall) {
  std::vector<std::string> patterns;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // The word after these options is their value and is skipped, so "-u root node" gives only
    // node. killall has extra entries because its -o and -y take an age, while the -o of pgrep and
    // pkill stands alone.
    if (one_of(word, {"-u", "-U", "-g", "-G", "-P", "-s", "-t", "-F", "--signal", "--pidfile"}) ||
        (killall && one_of(word, {"-o", "-y", "-Z"}))) {
      ++i;
    } else if (is_plain_word(word)) {
      patterns.push_back(word);
    }
  }
  return patterns;
}

// The addresses an lsof command looks up, or none when its output is not a
// plain list of process ids.
std::optional<std::vector<std::string>> lsof_ports(const std::vector<std::string>& args) {
  std::vector<std::string> addresses;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!word.starts_with("-") || (word != "-" && word.starts_with("--"))) continue;
    // The address may be glued to the cluster or be the next word: "-ti:3000" gives ":3000", and
    // "-ti :3000" gives the same by taking the following word. A following word that starts with
    // '-' is another option and is left alone.
    const size_t at = word.find('i');
    if (at == std::string::npos) continue;
    if (at + 1 == word.size()) {
      if (i + 1 < args.size() && !args[i + 1].starts_with("-")) addresses.push_back(args[++i]);
    } else {
      addresses.push_back(word.substr(at + 1));
    }
  }
  const bool terse = std::ranges::any_of(
      args, [](const std::string& a) { return a.starts_with("-") && contains(a, "t"); });
  // Without -t lsof prints a table instead of bare ids, and without an address there is nothing to
  // look up later; the caller blocks on none.
  if (addresses.empty() || !terse) return std::nullopt;
  return addresses;
}

// Reads one line twice: first whole, to see whether it is worth walking and to collect its
// folders, then statement by statement and stage by stage. The indexes s and g place the current
// stage in statements_, so kill can look back at what feeds it. scope_ changes as the walk
// advances, so the stages must be taken in order. An object serves for one run, because run moves
// the result out.
class Walk {
 public:
  explicit Walk(std::string_view text) : statements_(split_statements(text)) {}

  // The text must be the one given to the constructor, since the statements walked here were split
  // from that one.
  ProtectTargets run(std::string_view text) {
    const ParsedCommand whole = danger::parse_sh_new(text);
    static constexpr std::string_view kPrograms[] = {
        "kill",   "slay",    "spps",     "pkill",        "skill",         "fuser",
        "docker", "killall", "taskkill", "stop-process", "docker-compose"};
    // A line with none of these programs ends with an empty result, without folders. A program
    // handled in act must be listed here too, or a line with only that program is skipped.
    if (std::ranges::none_of(whole.commands, [](const SimpleCommand& c) {
          return std::ranges::find(kPrograms, c.program) != std::end(kPrograms);
        })) {
      return {};
    }
    for (const auto& c : whole.commands) {
      if (c.program != "cd" && c.program != "pushd") continue;
      if (auto it = std::ranges::find_if(c.args, is_plain_word); it != c.args.end()) {
        result_.folders.push_back(*it);
      }
    }
    for (const char* name : {"DOCKER_HOST=", "DOCKER_CONTEXT="}) {
      if (contains(text, name)) scope_.undetermined = true;
    }
    for (size_t s = 0; s < statements_.size(); ++s) {
      for (size_t g = 0; g < statements_[s].size(); ++g) {
        // Assignments are read before the stage's commands act, because in "COMPOSE_FILE=a.yml
        // docker compose down" the prefix already applies to that same command.
        read_assignments(statements_[s][g]);
        const std::vector<SimpleCommand> commands = stage_commands(statements_[s][g]);
        for (const auto& command : commands) act(command, commands, s, g);
      }
    }
    return std::move(result_);
  }

 private:
  // COMPOSE_PROJECT_NAME= and COMPOSE_FILE= words of a stage: they choose the
  // project that a later compose command of the line reaches.
  void read_assignments(std::string_view stage) {
    for (auto [name, slot] :
         {std::pair{std::string_view("COMPOSE_PROJECT_NAME="), &scope_.env_project},
          std::pair{std::string_view("COMPOSE_FILE="), &scope_.env_files}}) {
      for (size_t at = stage.find(name); at != std::string_view::npos;
           at = stage.find(name, at + 1)) {
        // The name must start a word: in "MY_COMPOSE_FILE=x" the character before it is '_', so
        // this hit is passed over.
        if (at > 0 && !one_of(stage.substr(at - 1, 1), {" ", "\t", "(", "\n"})) continue;
        size_t pos = at + name.size();
        std::string value;
        char quote = 0;
        // An opening quote makes the value run to the same quote, blanks included, so 'a b.yml' in
        // quotes is stored as one value. Without a quote it ends at a blank or ')'.
        if (pos < stage.size() && (stage[pos] == '"' || stage[pos] == '\'')) quote = stage[pos++];
        while (pos < stage.size()) {
          const char c = stage[pos];
          if (quote ? c == quote : (c == ' ' || c == '\t' || c == ')')) break;
          value += c;
          ++pos;
        }
        if (contains(value, "$") || contains(value, "`") || contains(value, "\\")) {
          // A value only the shell knows: the project cannot be named.
          scope_.undetermined = true;
          continue;
        }
        *slot = value;
      }
    }
  }

  void act(const SimpleCommand& command, const std::vector<SimpleCommand>& stage, size_t s,
           size_t g) {
    const std::string& p = command.program;
    if (p == "cd" || p == "pushd") {
      if (auto it = std::ranges::find_if(command.args, is_plain_word); it != command.args.end()) {
        scope_.folder = join_folder(scope_.folder, *it);
      }
    } else if (p == "kill") {
      kill(command, stage, s, g);
    } else if (p == "slay" || p == "skill") {
      block();
    } else if (p == "pkill" || p == "killall") {
      pkill(command, p == "killall");
    } else if (p == "fuser") {
      if (cluster_has(command.args, 'k')) block();
    } else if (p == "taskkill" || p == "stop-process" || p == "spps") {
      std::vector<std::string> lowered;
      for (const auto& a : command.args) lowered.push_back(utf8::ascii_lower(a));
      if (lowered.empty() || !danger::pid_list_only(lowered)) block();
    } else if (p == "docker" || p == "docker-compose") {
      docker_targets(command, result_, scope_);
    }
  }

  // Targets already found stay in the list beside the block. The field holds one kind, so this
  // replaces a kind that docker_targets set earlier.
  void block() { result_.block = BlockKind::ProcessesUndetermined; }

  void pkill(const SimpleCommand& command, bool killall) {
    // killall compares whole names by default, so exact is true and full false whatever its
    // options. pkill matches a part of the name unless -x or --exact is given.
    const bool full = !killall && (cluster_has(command.args, 'f') ||
                                   std::ranges::find(command.args, "--full") != command.args.end());
    const bool exact = killall || cluster_has(command.args, 'x') ||
                       std::ranges::find(command.args, "--exact") != command.args.end();
    const auto patterns = name_patterns(command.args, killall);
    for (const auto& pattern : patterns)
      result_.targets.push_back(ProcessName{pattern, full, exact});
    // An inverted match stops every process but those of the patterns.
    if (patterns.empty() || command.via_xargs || danger::inverts_match(command.args) ||
        std::ranges::any_of(patterns, [](const std::string& x) { return contains(x, "$"); })) {
      block();
    }
  }

  void kill(const SimpleCommand& command, const std::vector<SimpleCommand>& stage, size_t s,
            size_t g) {
    // Each group holds the commands whose output supplies process ids: the earlier stages of the
    // pipeline for xargs, or the source of one operand. They are examined last, after the operands
    // written as numbers.
    std::vector<std::vector<SimpleCommand>> groups;
    if (command.via_xargs) {
      std::vector<SimpleCommand> earlier;
      // For "pgrep node | xargs kill" the kill stands at g = 1, so stage 0 is its whole source.
      // With g = 0 the group stays empty and examine blocks.
      for (size_t i = 0; i < g; ++i) {
        for (auto& c : stage_commands(statements_[s][i])) earlier.push_back(std::move(c));
      }
      groups.push_back(std::move(earlier));
    }
    for (const std::string& operand : kill_operands(command.args)) {
      if (!operand.empty() &&
          std::ranges::all_of(operand, [](char c) { return c >= '0' && c <= '9'; })) {
        // "kill 0" signals the caller's whole process group. pid_number gives none for 0 and for
        // numbers that do not fit in 32 bits, so both block.
        if (auto pid = pid_number(operand)) {
          result_.targets.push_back(Pid{*pid});
        } else {
          block();
        }
      } else if (operand.starts_with("%") || operand == "$!" || operand == "${!}") {
        // A job of the same shell.
      } else if (contains(operand, "$(\xE2\x80\xA6)")) {
        // This case comes before the plain '$' one, where a substitution would have no variable
        // name and would block. The kill itself is left out of the group because examine blocks on
        // that program: for "kill $(pgrep node)" only pgrep should remain.
        std::vector<SimpleCommand> group;
        for (const auto& c : stage) {
          if (c.program != command.program || c.args != command.args) group.push_back(c);
        }
        groups.push_back(std::move(group));
      } else if (operand.starts_with("$")) {
        if (auto group = variable_source(operand, s)) {
          groups.push_back(std::move(*group));
        } else {
          block();
        }
      } else {
        block();
      }
    }
    for (const auto& group : groups) examine(group);
  }

  static std::vector<std::string> kill_operands(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    // Only the first signal word counts as an option. In "kill -9 -123" the -9 clears the flag, so
    // -123, a process group, becomes an operand and kill blocks on it.
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a.empty()) {
        operands.push_back(a);
      } else if (a == "--") {
        operands.insert(operands.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
        break;
      } else if (a == "-s" || a == "-n" || a == "--signal") {
        ++i;
        options = false;
      } else if (a.starts_with("-") && options) {
        const bool number = a.size() > 1 && std::all_of(a.begin() + 1, a.end(), [](char c) {
                              return c >= '0' && c <= '9';
                            });
        if (number && i + 1 == args.size()) operands.push_back(a);
        options = false;
      } else {
        operands.push_back(a);
      }
    }
    return operands;
  }

  // The commands of the statement that defines the variable, searching back
  // from statement `s`.
  std::optional<std::vector<SimpleCommand>> variable_source(const std::string& operand,
                                                            size_t s) const {
    std::string_view name = std::string_view(operand).substr(1);
    while (!name.empty() && (name.front() == '{' || name.front() == '}')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '{' || name.back() == '}')) name.remove_suffix(1);
    // Cutting at the first character outside a name drops the rest of an expansion: "${pid%%,*}"
    // loses its braces, then everything after pid. "$$" leaves an empty name, so there is no
    // source to find.
    const size_t len = std::ranges::find_if_not(name,
                                                [](char c) {
                                                  return (c >= 'A' && c <= 'Z') ||
                                                         (c >= 'a' && c <= 'z') ||
                                                         (c >= '0' && c <= '9') || c == '_';
                                                }) -
                       name.begin();
    name = name.substr(0, len);
    if (name.empty()) return std::nullopt;
    const std::string n(name);
    // The search starts in the kill's own statement and goes back, so the nearest definition wins.
    // Decrementing inside the test lets the unsigned index reach 0 and stop there.
    for (size_t st = s + 1; st-- > 0;) {
      for (const std::string& stage : statements_[st]) {
        std::string_view t = stage;
        auto skip_space = [&t] {
          size_t i = 0;
          while (i < t.size()) {
            size_t next = i;
            if (!utf8::is_white_space(utf8::next(t, next))) break;
            i = next;
          }
          t.remove_prefix(i);
        };
        skip_space();
        if (t.starts_with("export ")) t.remove_prefix(7);
        skip_space();
        if (!t.starts_with(n + "=") && !t.starts_with("local " + n + "=") &&
            !t.starts_with("for " + n + " in ")) {
          continue;
        }
        std::vector<SimpleCommand> group;
        for (const std::string& other : statements_[st]) {
          for (auto& c : stage_commands(other)) {
            // These words belong to the definition and supply no ids; examine would block on
            // export and local.
            if (c.program != "for" && c.program != "export" && c.program != "local") {
              group.push_back(std::move(c));
            }
          }
        }
        return group;
      }
    }
    return std::nullopt;
  }

  // Adds the targets that the group's commands point to. One command outside the known ones, such
  // as ps or echo, blocks and ends the search, because its output cannot be told from the text;
  // targets added before it stay.
  void examine(const std::vector<SimpleCommand>& group) {
    if (group.empty()) {
      block();
      return;
    }
    bool source = false;
    for (const auto& c : group) {
      const std::string& p = c.program;
      // These commands are passed over as no source of their own, so a group made only of them
      // leaves source false and blocks at the end.
      if (one_of(p, {"tr", "cd", "for", "awk", "sed", "cut", "head", "tail", "sort", "uniq", "grep",
                     "true", "egrep", "xargs", "sleep"})) {
        continue;
      }
      if (p == "cat") {
        for (const auto& a : c.args) {
          if (!is_plain_word(a)) continue;
          // The path is joined to the folder the walk has reached when it comes to the kill.
          result_.targets.push_back(PidFile{join_folder(scope_.folder, a)});
          source = true;
        }
      } else if (p == "lsof") {
        auto ports = lsof_ports(c.args);
        if (!ports) {
          block();
          return;
        }
        for (auto& port : *ports) result_.targets.push_back(Port{std::move(port)});
        source = true;
      } else if (p == "pgrep" || p == "pidof") {
        const bool pgrep = p == "pgrep";
        const bool full = pgrep && (cluster_has(c.args, 'f') ||
                                    std::ranges::find(c.args, "--full") != c.args.end());
        const bool exact = !pgrep || cluster_has(c.args, 'x') ||
                           std::ranges::find(c.args, "--exact") != c.args.end();
        const auto patterns = name_patterns(c.args, false);
        // A pattern made at run time, or one that every other process
        // matches (-v), names processes nobody can check now.
        if (patterns.empty() || (pgrep && danger::inverts_match(c.args)) ||
            std::ranges::any_of(patterns, [](const std::string& x) { return contains(x, "$"); })) {
          block();
          return;
        }
        for (const auto& pattern : patterns) {
          result_.targets.push_back(ProcessName{pattern, full, exact});
        }
        source = true;
      } else {
        block();
        return;
      }
    }
    if (!source) block();
  }

  std::vector<Statement> statements_;
  ProtectTargets result_;
  DockerScope scope_;
};

}  // namespace

namespace detail {
ProtectTargets posix_targets(std::string_view text) {
  return Walk(text).run(text);
}
}  // namespace detail

}  // namespace remote::protect
