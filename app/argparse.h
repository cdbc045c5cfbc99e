// A small command-line parser: commands with subcommands, flags, options with
// a required or optional value, repeatable options, visible aliases, hidden
// options and commands, and help pages laid out from one template:
// about, a blank line, "사용법: " + usage, a blank line, then the sections
// "명령", "인자" and "옵션".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace argparse {

enum class Kind { Flag, Value, OptionalValue, List, Positional, Help, Version };

struct Arg {
  std::string id;
  Kind kind = Kind::Flag;
  std::string long_name;             // without "--"
  char short_name = 0;               // 0: none
  std::vector<std::string> aliases;  // visible long aliases
  std::string value_name;
  std::string help;
  bool hidden = false;
  bool required = false;  // positionals only
  bool integer = false;   // value must be a signed 64-bit number
};

struct Command {
  std::string name;
  std::string about;
  std::string long_about;  // shown by --help; about when empty
  std::string version;     // shown by -V/--version when set
  std::vector<Arg> args;
  std::vector<Command> subs;
  bool hidden = false;
  bool sub_required = false;
  // Once an argument of this command is given, no subcommand is recognised.
  bool args_conflict_with_subs = false;
};

struct Matches {
  std::map<std::string, std::vector<std::string>> values;  // flags hold one ""
  std::string sub_name;
  std::shared_ptr<Matches> sub;

  bool has(std::string_view id) const { return values.contains(std::string(id)); }
  bool flag(std::string_view id) const { return has(id); }
  // The last value of an option, or none.
  const std::string* value(std::string_view id) const;
  std::vector<std::string> list(std::string_view id) const;
};

// What the parser decided when it does not hand back matches: a page to show
// and the code to end with (help and version 0 on stdout, errors 2 on stderr).
struct Exit {
  int code = 0;
  std::string out;
  std::string err;
};

struct Outcome {
  bool ok = false;
  Matches matches;
  Exit exit;
};

// args holds the words after the program name.
Outcome parse(const Command& root, const std::vector<std::string>& args);
// The help page of the command at the given path of names ("orvo", "login").
std::string help_page(const Command& cmd, const std::string& path, bool long_form);

}  // namespace argparse
