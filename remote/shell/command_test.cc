/*
 * Checks what the shell readers share: how a command word becomes a program name, how
 * parse_command picks a reader by shell, where nested commands land in the model, the depth limit
 * and the shells' wire names. Readable cases compare the one-line text summarize makes of a model;
 * those on empty input and on the depth limit compare whole ParsedCommand values, so that a stray
 * flag fails them too.
 */
#include "remote/shell/command.h"

#include <gtest/gtest.h>

#include "remote/shell/parse_cmd.h"
#include "remote/shell/parse_ps.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"

namespace remote {
namespace {

// The name is what follows the last slash of either kind, less an ending ".exe" in any case of
// letters: "a/b\\C.Exe" gives "c", while "run.exe.bak" keeps its inner ".exe". A word with nothing
// left gives the empty name.
TEST(ProgramName, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/Kill", "kill"},
      {"C:\\Windows\\System32\\TaskKill.EXE", "taskkill"},
      {".exe", ""},
      {"dir/", ""},
      {"\xC3\x84RGER", "\xC3\x84rger"},  // only ASCII letters are lowered
      {"run.exe.bak", "run.exe.bak"},
      {"RUN.EXE", "run"},
      {"a/b\\C.Exe", "c"},
      {"", ""},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(danger::program_name(word), want) << word;
}

TEST(ParseCommand, EmptyLinesGiveAnEmptyModelInEveryShell) {
  for (Shell shell : {Shell::Sh, Shell::PowerShell, Shell::Cmd}) {
    for (std::string_view text : {"", "   ", "\n\n", " ; ;\r\n"}) {
      EXPECT_EQ(parse_command(text, shell), ParsedCommand{})
          << shell_wire_name(shell) << " [" << text << "]";
    }
  }
  EXPECT_EQ(parse_command(" & & ", Shell::Cmd), ParsedCommand{});
  EXPECT_EQ(parse_command("&& || |", Shell::Sh), ParsedCommand{});
}

TEST(ParseCommand, DispatchesByShell) {
  // The same text reads differently in each shell.
  EXPECT_EQ(summarize(parse_command("rm -r x # y", Shell::Sh)), "rm(-r,x)");
  // Here '#' starts a comment as on sh, but rm is resolved to the cmdlet it stands for, with the
  // written name kept after '@', and -r is completed to -recurse.
  EXPECT_EQ(summarize(parse_command("rm -r x # y", Shell::PowerShell)),
            "remove-item(-recurse,x)@rm");
  // cmd has no '#' comment, so "#" and "y" are operands like x.
  EXPECT_EQ(summarize(parse_command("rm -r x # y", Shell::Cmd)), "rm(-r,x,#,y)");
}

TEST(ParseCommand, NestedPiecesComeFirst) {
  EXPECT_EQ(summarize(parse_command("echo $(whoami)", Shell::Sh)),
            "whoami() ; echo($(\xE2\x80\xA6)) !dyn");
  EXPECT_EQ(summarize(parse_command("Write-Output (Get-Date)", Shell::PowerShell)),
            "get-date() ; write-output((\xE2\x80\xA6))");
}

// Every parser, handed depth 5, keeps the model as it was and sets dynamic.
TEST(ParseCommand, DepthLimitIsShared) {
  // The model starts with a command and a target of its own, so a reader that cleared it before
  // giving up would fail.
  const ParsedCommand before{{{"a", {"b"}, "", std::nullopt, false, {}}}, {"t"}, {}, false};
  ParsedCommand want = before;
  want.dynamic = true;
  {
    // On sh the piece not read is hidden too: the "auto" mode asks for it.
    ParsedCommand m = before;
    danger::parse_sh("rm -rf x", kMaxParseDepth, m);
    ParsedCommand hidden = want;
    hidden.hidden = true;
    EXPECT_EQ(m, hidden);
  }
  {
    ParsedCommand m = before;
    ps::parse_text("Remove-Item x", kMaxParseDepth, m);
    EXPECT_EQ(m, want);
  }
  {
    ParsedCommand m = before;
    cmdexe::parse("del x", kMaxParseDepth, m);
    EXPECT_EQ(m, want);
  }
  // Depth 4 is still read.
  ParsedCommand m;
  cmdexe::parse("del x", kMaxParseDepth - 1, m);
  EXPECT_EQ(summarize(m), "del(x)");
}

TEST(ShellWireName, RoundTrips) {
  for (Shell shell : {Shell::Sh, Shell::PowerShell, Shell::Cmd})
    EXPECT_EQ(shell_from_wire_name(shell_wire_name(shell)), shell);
  EXPECT_EQ(shell_wire_name(Shell::PowerShell), "power_shell");
  // An unknown name gives no value, not a fallback shell.
  EXPECT_EQ(shell_from_wire_name("bash"), std::nullopt);
}

}  // namespace
}  // namespace remote
