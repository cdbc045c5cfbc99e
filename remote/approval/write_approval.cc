#include "remote/approval/write_approval.h"

#include "remote/shell/program_name.h"

namespace remote::edit {

bool write_needs_approval(Mode mode, std::string_view path) {
  switch (mode) {
    case Mode::Ask:
      return true;
    case Mode::Auto:
    case Mode::ReadOnly:
      return false;
    case Mode::Allowlist:
      break;
  }
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!path.empty() && quote(path.front())) path.remove_prefix(1);
  while (!path.empty() && quote(path.back())) path.remove_suffix(1);
  const std::string name = danger::program_name(path);
  return name == "agents.md" || name == "claude.md";
}

}  // namespace remote::edit
