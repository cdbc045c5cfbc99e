// The texts of an approval card, shared by the line chat and the full
// screen. The ask's "detail" says what would happen: "kind" ("read",
// "write", "mail", "messenger", else a command), "cmd", "cwd", "shell",
// "host", "mode", "account", "system_change", "danger", "secret_like",
// "secret_why", "op" with "content"/"before"/"after" and their counts,
// "all", "saves", "save_action". Missing members read as "", 0 or false;
// every text from the ask is cleaned for the terminal.
//   approval_question: the question line by kind ("... 허용하시겠습니까?").
//   approval_card_header: host, shell and execution mode, ending in
//     "응답할 때까지 대기합니다" (mail and messenger: the sending account).
//   approval_card_details: the warnings (a hard-to-undo danger, content
//     that looks secret), the body (content to write, or an edit's before
//     and after, each shown up to `line_limit` lines with a note on what
//     the card cannot show) and the rule that `remember_label` would save.
//   approval_danger_text: why the default is No: none for a system change
//     (the card says so itself), else the command's danger reason for its
//     shell and folder, else the server's "danger" text.
//   render_clipped_block: one block of the body: its title, then "  " and
//     each line up to the limit, then the note on the lines and bytes left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace orvo::chat {

std::string approval_question(const remote::json::Value& ask);
std::string approval_card_header(const remote::json::Value& detail);

struct ApprovalDetails {
  std::vector<std::string> warnings;
  std::vector<std::string> body;
  std::optional<std::string> save_rule;
};
ApprovalDetails approval_card_details(const remote::json::Value& detail, size_t line_limit,
                                      std::string_view remember_label);

std::optional<std::string> approval_danger_text(const remote::json::Value& detail);

void render_clipped_block(std::vector<std::string>& lines, size_t limit, std::string_view title,
                          std::string_view text, uint64_t total_lines, uint64_t total_bytes);

}  // namespace orvo::chat
