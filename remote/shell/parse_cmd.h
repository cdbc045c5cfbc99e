// The cmd.exe reader of every check. It records the simple commands it can
// see with their words (unquoted switches split and lower-cased: "/S/Q" gives
// "/s" and "/q"), output redirections and pipes; reads parenthesised blocks at
// the start of a command and after `do`, an `if` condition or `else`; looks
// through `for … do`, `if …`, `else`, `call` and `start …` to the command they
// run; follows nested shells (remote/shell/unwrap.h); and sets dynamic when the
// command name is made by a %variable% or !variable!.
// The model and its contract: remote/shell/command.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::cmdexe {

struct CmdWord {
  std::string text;     // quotes and ^ escapes applied
  bool quoted = false;  // part of it was inside double quotes
  bool present = false;
};

// Adds the commands of `text` to the model at `depth`.
void parse(std::string_view text, int depth, ParsedCommand& model);
// A fresh model parsed at depth 0.
ParsedCommand parse_new(std::string_view text);

struct Finished {
  bool recorded = false;
  size_t index = 0;
};
Finished finish_command(std::vector<CmdWord> words, bool after_pipe, int depth,
                        ParsedCommand& model);

// The ')' closing a '(' whose content starts at `from`; chars.size() when none.
size_t find_closing_paren(const std::vector<char32_t>& chars, size_t from);
// An unquoted word as arguments: "/S/Q" -> "/s", "/q"; a short switch without
// '.' or '\' lower-cased ("/IM" -> "/im"); anything else copied.
std::vector<std::string> expand_switches(std::string_view word);
// The arguments of a command from its words after the command word.
std::vector<std::string> collect_arguments(const std::vector<CmdWord>& words, size_t from);

}  // namespace remote::cmdexe

namespace remote {
bool contains_double_equals(std::string_view text);
}  // namespace remote
