/*
 * Hands a line to the parser of its shell, answers what one argument may become, and prints a
 * model as one line. The parsers append to a model created here, and the later functions only read
 * it.
 */
#include "remote/shell/command.h"

#include <algorithm>

#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"

namespace remote {

ParsedCommand parse_command(std::string_view text, Shell shell) {
  ParsedCommand model;
  switch (shell) {
    case Shell::Sh:
      danger::parse_sh(text, 0, model);
      break;
    case Shell::PowerShell:
      ps::parse_text(text, 0, model);
      break;
    case Shell::Cmd:
      cmdexe::parse(text, 0, model);
      break;
  }
  return model;
}

danger::WordForms arg_pieces(const SimpleCommand& command, size_t k) {
  return danger::recorded_or_read(command.args, command.pieces, k);
}

bool arg_is_literal(const SimpleCommand& command, size_t k) {
  // More than one form means the argument may become several words, so it is not literal. A single
  // form without pieces passes, since all_of holds on an empty range.
  const danger::WordForms forms = arg_pieces(command, k);
  return forms.size() == 1 && std::ranges::all_of(forms[0], [](const danger::WordPiece& piece) {
           return piece.kind == danger::PieceKind::kLiteral;
         });
}

// Empty parts leave no mark. For example, echo with x piped into rm with -r and y, the latter
// via_xargs, gives "echo(x) ; rm(-r,y)* | 0-1".
std::string summarize(const ParsedCommand& model) {
  std::string out;
  for (size_t i = 0; i < model.commands.size(); ++i) {
    const SimpleCommand& c = model.commands[i];
    if (i > 0) out += " ; ";
    out += c.program;
    out += '(';
    for (size_t k = 0; k < c.args.size(); ++k) {
      if (k > 0) out += ',';
      out += c.args[k];
    }
    out += ')';
    if (c.alias_of) out += "@" + *c.alias_of;
    if (c.via_xargs) out += '*';
  }
  if (!model.redirect_targets.empty()) {
    out += " >";
    for (size_t k = 0; k < model.redirect_targets.size(); ++k)
      out += (k == 0 ? " " : ",") + model.redirect_targets[k];
  }
  if (!model.pipes.empty()) {
    out += " |";
    for (const auto& [from, to] : model.pipes)
      out += " " + std::to_string(from) + "-" + std::to_string(to);
  }
  if (model.dynamic) out += " !dyn";
  if (model.hidden) out += " !hidden";
  return out;
}

}  // namespace remote
