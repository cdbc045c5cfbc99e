/*
 * Table tests for three Windows checks: whether a word names an agent instruction file, whether a
 * command's words kill by process id alone, and whether a word is a list of ids.
 */
#include "remote/danger/risky_win.h"

#include <gtest/gtest.h>

namespace remote::win {
namespace {

TEST(WinAgentInstructionFile, Table) {
  // Letter case, quotes around the word, a trailing dot and space, a folder in front or a stream
  // suffix still leave a match.
  for (const char* yes : {"agents.md", "AGENTS.MD", "\"C:\\w\\Claude.md\"", "agents.md. ",
                          "x/agents.md:stream", "'claude.md'"})
    EXPECT_TRUE(is_agent_instruction_file(yes)) << yes;
  for (const char* no : {"agents.mdx", ":agents.md", "readme.md", "", "agents.md/x"})
    EXPECT_FALSE(is_agent_instruction_file(no)) << no;
}

TEST(KillsOnlyPids, Table) {
  using W = std::vector<std::string>;
  const std::pair<W, bool> cases[] = {
      {{"/pid", "12", "/f", "/t"}, true},
      {{"-id", "3,4", "-force"}, true},
      {{"1234"}, true},
      {{"-confirm", "$false", "7"}, true},
      {{"-confirm:$false", "7"}, true},
      {{"/im", "node.exe"}, false},
      {{"-id"}, false},
      {{"-name", "x"}, false},
      {{"-f"}, false},
      {{}, false},
      {{"0"}, false},
  };
  for (const auto& [words, want] : cases) EXPECT_EQ(kills_only_pids(words), want);
}

TEST(IsPidList, Cases) {
  // "0,7" passes while "0" alone fails, and 4294967296 shows that ids are not held to 32 bits.
  for (std::string_view w : {"12", "12,13", "0,7", "007", "4294967296"})
    EXPECT_TRUE(is_pid_list(w)) << w;
  for (std::string_view w : {"", "0", "1,", ",1", "1,,2", "+5", "1 2", "x"})
    EXPECT_FALSE(is_pid_list(w)) << w;
}

}  // namespace
}  // namespace remote::win
