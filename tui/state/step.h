// One line of a running turn, kept in the turn's transcript entry in the
// order it arrived:
//   a tool call that started (kind = the tool's name, flags clear);
//   a piece of the model's text (kind "said");
//   a tool result that failed or an approval that was refused (kind empty,
//     `failed` or `refused` set);
//   a line of the in-process local runner (kind empty, `local` set).
#pragma once

#include <string>

namespace tui {

struct Step {
  std::string kind;
  std::string text;
  bool failed = false;
  bool refused = false;
  bool local = false;
  bool operator==(const Step&) const = default;
};

}  // namespace tui
