/*
 * These tests pin down how the cmd.exe reader turns a command line into recorded commands. Most go
 * through a table: each line is parsed into a fresh model, flattened to one string and compared
 * with the expected text, so one string checks commands, arguments, redirections, pipes and the
 * dynamic flag together. The last two tests call the switch and parenthesis helpers directly.
 */
#include "remote/shell/parse_cmd.h"

#include <gtest/gtest.h>

namespace remote::cmdexe {
namespace {

struct Case {
  std::string line;
  // Commands are joined by " ; ", "> " lists output files, "*" marks a command after a pipe, "|
  // 0-1" links commands by index, and "!dyn" means dynamic.
  std::string want;
};

void expect_cases(const std::vector<Case>& cases) {
  // EXPECT_EQ lets the rest of the table run after a mismatch, and the streamed line tells which
  // row failed.
  for (const Case& c : cases) EXPECT_EQ(summarize(parse_new(c.line)), c.want) << "line: " << c.line;
}

TEST(ParseCmd, WordsSwitchesAndRedirections) {
  // A handle number such as the 2 in "2>nul" is not an argument, and "2>&1" adds no file. '='
  // separates the command word from its arguments but stays inside a later word, so "a=b c=d"
  // gives "b" and "c=d".
  expect_cases({
      {"dir /S /B > out.txt 2>&1", "dir(/s,/b) > out.txt"},
      {"del /S/Q build", "del(/s,/q,build)"},
      {"taskkill /F /IM Node.exe /T", "taskkill(/f,/im,Node.exe,/t)"},
      {"robocopy src dst /MIR /XD .git", "robocopy(src,dst,/mir,/xd,.git)"},
      {"rd /s /q \"C:\\Program Files\\x\" \"/S/Q\"", "rd(/s,/q,C:\\Program Files\\x,/S/Q)"},
      {"echo a>b", "echo(a) > b"},
      {"echo a 1>>log 2>nul", "echo(a) > log,nul"},
      {"type < in.txt", "type()"},
      {"echo ^& del x ^| y", "echo(&,del,x,|,y)"},
      {"echo \"a & b\" \"\" c\"d e\"f", "echo(a & b,,cd ef)"},
      {"echo \"unclosed & del x", "echo(unclosed & del x)"},
      {"dir,/s;x", "dir(/s,x)"},
      {"a=b c=d", "a(b,c=d)"},
      {"del a ^\n/s", "del(a,/s)"},
      {"del a ^\r\n/s", "del(a,/s)"},
      {"echo x^", "echo(x)"},
  });
}

TEST(ParseCmd, SeparatorsAndPipes) {
  // In the last row `sort` is starred but gets no link, because what precedes its pipe is a block,
  // not a recorded command.
  expect_cases({
      {"@echo off & del a && type b | find \"x\"", "echo(off) ; del(a) ; type(b) ; find(x)* | 2-3"},
      {"dir | findstr x | sort", "dir() ; findstr(x)* ; sort()* | 0-1 1-2"},
      {"a || b\r\nc", "a() ; b() ; c()"},
      {"a |\nb", "a() ; b()"},
      {"(del a) & del b", "del(a) ; del(b)"},
      {"(del a | more) | sort", "del(a) ; more()* ; sort()* | 0-1"},
  });
  const ParsedCommand m = parse_new("@@Echo x");
  // ASSERT stops the test here, since commands[0] below would be out of range on an empty model.
  ASSERT_EQ(m.commands.size(), 1u);
  EXPECT_EQ(m.commands[0].written, "Echo");
  EXPECT_EQ(m.commands[0].program, "echo");
  EXPECT_EQ(m.commands[0].alias_of, std::nullopt);
}

TEST(ParseCmd, PrefixWordsAndBlocks) {
  // A variable sets dynamic only as the command name, not inside an argument such as "%TEMP%\a". A
  // "::" line hides text only up to '&'.
  expect_cases({
      {"%COMSPEC% /c del a", "del(a) !dyn"},
      {"%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -c Remove-Item x",
       "remove-item(x) !dyn"},
      {"!X! a", " !dyn"},
      {"del %TEMP%\\a", "del(%TEMP%\\a)"},
      {":label", ""},
      {":: note & del x", "del(x)"},
      {"rem del a", ""},
      {"for %i in (*.tmp) do del %i", "del(%i)"},
      {"for %i in (a b) do (del %i)", "del(%i)"},
      {"for /f \"tokens=*\" %%a in ('dir /b') do @echo %%a", "echo(%%a)"},
      {"for %i in (a) echo %i", ""},
      {"if /i not \"%x%\"==\"y\" del a", "del(a)"},
      {"if exist a del a", "del(a)"},
      {"if %x% == y del a", "del(a)"},
      {"if exist a", ""},
      {"start \"\" /d C:\\w /b notepad a", "notepad(a)"},
      {"start /wait cmd /c del a", "del(a)"},
      {"call del a", "del(a)"},
      {"call :sub arg", ""},
      {"call %X% a", " !dyn"},
  });
}

// A '(' that begins the command after an if condition or else opens a block,
// as after `do`, so the commands inside are seen.
TEST(ParseCmd, BlocksAfterIfAndElse) {
  // Parentheses in the arguments of `echo` or in the condition itself are plain text and open no
  // block.
  expect_cases({
      {"if exist a (del b)", "del(b)"},
      {"if exist C:\\ (rd /s /q C:\\)", "rd(/s,/q,C:\\)"},
      {"if exist a (del b) else (del c)", "del(b) ; del(c)"},
      {"if errorlevel 1 (echo fail) else echo ok", "echo(fail) ; echo(ok)"},
      {"if \"%1\"==\"\" (echo usage) else (call :run)", "echo(usage)"},
      {"@if not exist build (mkdir build && cd build)", "mkdir(build) ; cd(build)"},
      {"echo (x)", "echo((x))"},
      {"if exist (a) del b", "del(b)"},
      {"if /i", ""},
  });
}

// The input file of '<' ends at a line break or another operator, and a
// quoted name is passed over whole.
TEST(ParseCmd, InputRedirectionWords) {
  expect_cases({
      {"type < \"my file.txt\" & del x", "type() ; del(x)"},
      {"sort <in>out", "sort() > out"},
      {"type < in.txt\ndel x", "type() ; del(x)"},
      {"sort < in | find x", "sort() ; find(x)* | 0-1"},
  });
}

TEST(ParseCmd, ExpandSwitches) {
  using V = std::vector<std::string>;
  // Splitting needs every piece to have one or two letters: "/ab/cd/ef" splits, while "/abc/d" and
  // "/s/" stay whole. A single switch is lower-cased at three letters but kept at five.
  const std::pair<std::string, V> cases[] = {
      {"/S/Q", {"/s", "/q"}},
      {"/a/b", {"/a", "/b"}},
      {"/S", {"/s"}},
      {"/IM", {"/im"}},
      {"/PID", {"/pid"}},
      {"/FORCE", {"/FORCE"}},
      {"/tmp/x", {"/tmp/x"}},
      {"/c:x.txt", {"/c:x.txt"}},
      {"/s/", {"/s/"}},
      {"/abc/d", {"/abc/d"}},
      {"x/Y", {"x/Y"}},
      {"/A.B", {"/A.B"}},
      {"/ab/cd/ef", {"/ab", "/cd", "/ef"}},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(expand_switches(word), want) << word;
}

TEST(ParseCmd, FindClosingParen) {
  // From 0, the scan passes the quoted parentheses at 3 and 7, the pair at 10 and 12 and the
  // escaped one at 15, so 17 closes.
  const std::u32string text = U"a \"(\" ')' (b) `) ) tail";
  const std::vector<char32_t> chars(text.begin(), text.end());
  EXPECT_EQ(find_closing_paren(chars, 0), 17u);
  EXPECT_EQ(find_closing_paren(chars, 11), 12u);
  EXPECT_EQ(find_closing_paren(std::vector<char32_t>{'a', '('}, 0), 2u);
}

}  // namespace
}  // namespace remote::cmdexe
