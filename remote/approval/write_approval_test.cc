#include "remote/approval/write_approval.h"

#include <gtest/gtest.h>

namespace remote::edit {
namespace {

TEST(WriteNeedsApproval, ByModeAndInstructionFile) {
  struct Case {
    Mode mode;
    std::string_view path;
    bool ask;
  } cases[] = {
      {Mode::Ask, "src/main.cc", true},
      {Mode::Auto, "AGENTS.md", false},
      {Mode::ReadOnly, "AGENTS.md", false},
      {Mode::Allowlist, "src/main.cc", false},
      {Mode::Allowlist, "AGENTS.md", true},
      {Mode::Allowlist, "docs\\Claude.MD", true},
      {Mode::Allowlist, "\"sub/agents.md'", true},
      {Mode::Allowlist, "claude.md.exe", true},  // the name test drops ".exe"
      {Mode::Allowlist, "agents.md.bak", false},
      {Mode::Allowlist, "my-agents.md", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_needs_approval(c.mode, c.path), c.ask) << c.path;
  }
}

}  // namespace
}  // namespace remote::edit
