/*
 * Feeds script lines to the PowerShell reader and compares the model it fills, flattened to one
 * string by summarize, with the string expected. Tables of cases go through expect_cases, which
 * parses each line into a fresh model, so no case depends on another or on their order. Name
 * lookup, parameter completion, bracket search and argument splitting are also called directly,
 * because a whole-line summary would not show which of them went wrong.
 */
#include "remote/shell/parse_ps.h"

#include <gtest/gtest.h>

#include "remote/shell/text_lists.h"

namespace remote::ps {
namespace {

struct Case {
  std::string line;
  // Commands stand in the order recorded, as program(arguments), joined by " ; ". "@ls" gives the
  // alias used, "*" marks a command fed by a pipe, "| 0-1" pairs the indexes of two piped
  // commands, "> x,y" lists redirection targets and " !dyn" shows the dynamic mark.
  std::string want;
};

void expect_cases(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed line
  // tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(summarize(parse(c.line)), c.want) << "line: " << c.line;
}

TEST(ParsePs, PipelinesSeparatorsAndAliases) {
  // A command inside a block is recorded before the command that takes the block, so "% {x}" gives
  // x() first. A quote or comment left open takes the rest of the text, and no command is read
  // from it.
  expect_cases({
      {"Get-ChildItem | Where-Object {$_.Length -gt 1}",
       "get-childitem() ; where-object({…})* | 0-1"},
      {"Get-Content a.txt | Select-String x | Out-File b",
       "get-content(a.txt) ; select-string(x)* ; out-file(b)* | 0-1 1-2"},
      {"ls; rm -Recurse x", "get-childitem()@ls ; remove-item(-recurse,x)@rm"},
      {"Get-Date && Remove-Item x || echo no",
       "get-date() ; remove-item(x) ; write-output(no)@echo"},
      {"Get-Date & Remove-Item x", "get-date() ; remove-item(x)"},
      {"a |\nb", "a() ; b()"},
      {"a | b\r\nc", "a() ; b()* ; c() | 0-1"},
      {"curl.exe -o f u; curl u", "curl(-o,f,u) ; invoke-webrequest(u)@curl"},
      {"sc.exe stop svc; where x; % {x}",
       "sc(stop,svc) ; where-object(x)@where ; x() ; foreach-object({…})@%"},
      {"<# Remove-Item a #> Get-Date # Remove-Item b", "get-date()"},
      {"<# never closed\nRemove-Item a", ""},
      {"dir `\n -Recurse", "get-childitem(-recurse)@dir"},
      {"Write-Host \"a`tb\" 'c''d' \"e\"\"f\"", "write-host(a\tb,c'd,e\"f)"},
      {"Remove-Item \u201cC:\\x y\u201d \u2018z\u2019", "remove-item(C:\\x y,z)"},
      {"Remove-Item 'unclosed; Get-Date", "remove-item(unclosed; Get-Date)"},
  });
}

TEST(ParsePs, ParametersAreLoweredAndCompleted) {
  // Get-Item's "-Verb" is only lower-cased, while Stop-Process's "-Fo" is completed too. "-out"
  // stays short because -OutFile, -OutVariable and -OutBuffer all begin with it. A value joined by
  // a colon becomes a word of its own, and an en dash counts as a dash.
  expect_cases({
      {"rm -rec x", "remove-item(-recurse,x)@rm"},
      {"Invoke-WebRequest -out f", "invoke-webrequest(-out,f)"},
      {"Start-Process -File a.exe", "start-process(-filepath,a.exe)"},
      {"Remove-Item -Path:C:\\x -Recurse", "remove-item(-path,C:\\x,-recurse)"},
      {"rm \u2013Recurse x", "remove-item(-recurse,x)@rm"},
      {"Get-Item -PATH x -Verb", "get-item(-path,x,-verb)"},
      {"Stop-Process -Id 5 -Fo", "stop-process(-id,5,-force)"},
      {"Remove-Item -ÄÖ x", "remove-item(-äö,x)"},
  });
  EXPECT_EQ(complete_parameter("remove-item", "-rec"), "-recurse");
  EXPECT_EQ(complete_parameter("remove-item", "-recurse"), "-recurse");
  EXPECT_EQ(complete_parameter("start-process", "-file"), "-filepath");
  EXPECT_EQ(complete_parameter("remove-item", "-whati"), "-whatif");
  EXPECT_EQ(complete_parameter("remove-item", "-f"), "-f");  // filter, force
  // Get-Item has no -Recurse, so the word comes back as it went in.
  EXPECT_EQ(complete_parameter("get-item", "-rec"), "-rec");
  // Without its dash the word is no parameter, even though the letters would match one.
  EXPECT_EQ(complete_parameter("remove-item", "rec"), "rec");
}

TEST(ParsePs, WhatIsNotACommand) {
  // A quoted string that begins a statement is a value unless "&" calls it. "foreach" is the loop
  // keyword at the start of a statement but the alias of ForEach-Object after a pipe. A value
  // piped into a command records nothing itself, so the command gets its "*" with no index pair.
  expect_cases({
      {"foreach ($f in $list) { Remove-Item $f }", "remove-item($f)"},
      {"$list | foreach { Remove-Item $_ }", "remove-item($_) ; foreach-object({…})@foreach*"},
      {"'C:\\x.exe' /s", ""},
      {"& 'C:\\x.exe' /s", "x(/s)"},
      {"$x = Get-Item a; $y=Get-Item b", "get-item(a) ; get-item(b)"},
      {"$x = 5; $x += 1; $x; 5 | Out-Null", "out-null()*"},
      {"$env:PATH = 'x'; Remove-Item y", "remove-item(y)"},
      {"'text' | Out-File f", "out-file(f)*"},
      {"if ($a) { Remove-Item a } else { Remove-Item b }", "remove-item(a) ; remove-item(b)"},
      {"function f {\n  param($p)\n  Remove-Item $p\n}", "remove-item($p)"},
      {"& { Remove-Item a }", "remove-item(a)"},
      {". .\\setup.ps1", "setup.ps1()"},
      {"-Path x", ""},
  });
}

TEST(ParsePs, RedirectionsTakeTheNextWord) {
  // Stream numbers and the difference between ">" and ">>" are not kept. "2>&1" merges streams and
  // so has no target, and a word between two redirections is still an argument.
  expect_cases({
      {"a 2>&1", "a()"},
      {"a *>$null", "a() > $null"},
      {"a >>log.txt", "a() > log.txt"},
      {"a>b", "a() > b"},
      {"a 3> x 'q'>y", "a(q) > x,y"},
      {"a >\nb c", "a() ; c() > b"},  // a pending redirection takes the next word
  });
}

TEST(ParsePs, NestedPiecesAndDotNetCalls) {
  // Inner commands come before the outer one, whose argument keeps "(…)" or "$(…)" in their place.
  // The type loses its "System." and its capitals, while arguments keep their case.
  // [IO.Path]::Combine leaves no record of its own, yet the command in its argument is still read.
  expect_cases({
      {"iex (iwr $u)", "invoke-webrequest($u)@iwr ; invoke-expression((…))@iex !dyn"},
      {"Write-Output \"now $(Get-Date)\"", "get-date() ; write-output(now $(…))"},
      {"$a = @(Get-ChildItem)", "get-childitem()"},
      {"@{ a = (Remove-Item x); b = @{ c = {Remove-Item y} } }", "remove-item(x) ; remove-item(y)"},
      {"${env:x} x", ""},
      {"[IO.File]::Delete('C:\\a.txt')", "[io.file]::delete(C:\\a.txt)"},
      {"[System.IO.File]::WriteAllText($p, 'x')", "[io.file]::writealltext($p,x)"},
      {"[Environment]::SetEnvironmentVariable('A', 'b', 'User')",
       "[environment]::setenvironmentvariable(A,b,User)"},
      {"[IO.Path]::Combine((Remove-Item a), 'b')", "remove-item(a)"},
      {"[IO.File]::Delete((Get-Item a).FullName)",
       "get-item(a) ; [io.file]::delete((Get-Item a).FullName)"},
      {"[int]$x = 5", ""},
  });
  // With the deep tests off, the Delete call leaves no record and pwsh keeps its words as
  // arguments instead of being replaced by the Remove-Item it would run.
  EXPECT_EQ(summarize(parse_shallow("[IO.File]::Delete('a'); pwsh -c Remove-Item x")),
            "pwsh(-c,Remove-Item,x)");
}

TEST(ParsePs, RunTimeCodeIsDynamic) {
  // Start-Process with an argument list is marked for pwsh and cmd.exe but not for notepad. A
  // literal script block is read, while one held in a variable can only be marked. Four nested
  // parentheses are read through; a fifth passes the depth limit, so nothing is recorded and the
  // mark is set.
  expect_cases({
      {"& $tool", " !dyn"},
      {"& (Get-Command x) a", "get-command(x) !dyn"},
      {"& \"$dir\\tool.exe\"", " !dyn"},
      {"[ScriptBlock]::Create($s)", " !dyn"},
      {"$ExecutionContext.InvokeCommand.InvokeScript('x')", " !dyn"},
      {"Add-Type -TypeDefinition $src", "add-type(-typedefinition,$src) !dyn"},
      {"Start-Process pwsh -ArgumentList '-c','x'", "start-process(pwsh,-argumentlist,-c,x) !dyn"},
      {"Start-Process -FilePath cmd.exe -ArgumentList x",
       "start-process(-filepath,cmd.exe,-argumentlist,x) !dyn"},
      {"Start-Process notepad -ArgumentList a", "start-process(notepad,-argumentlist,a)"},
      {"Invoke-Command -ScriptBlock {Remove-Item a}",
       "remove-item(a) ; invoke-command(-scriptblock,{…})"},
      {"Invoke-Command -ScriptBlock $sb", "invoke-command(-scriptblock,$sb) !dyn"},
      {"Start-Job -FilePath x.ps1", "start-job(-filepath,x.ps1) !dyn"},
      {"echo --% a b\nGet-Date", "write-output(--%,a b)@echo ; get-date() !dyn"},
      {"(((((Remove-Item a)))))", " !dyn"},
      {"((((Remove-Item a))))", "remove-item(a)"},
  });
}

TEST(ParsePs, HereStrings) {
  // A single-quoted here-string is plain text, so the Remove-Item in it is not recorded; in a
  // double-quoted one the "$(…)" still runs and is read.
  expect_cases({
      {"@'\nRemove-Item a\n'@ | Out-File f", "out-file(f)*"},
      {"@\"\n$(Remove-Item a) $x\n\"@", "remove-item(a)"},
      // A closing line right after the opening line closes an empty
      // here-string; what follows it is read.
      {"$x = @'\n'@\nRemove-Item y", "remove-item(y)"},
      {"$x = @\"\r\n\"@\r\nRemove-Item y", "remove-item(y)"},
      // A here-string left open takes the rest of the text; that is marked.
      {"$x = @'\nRemove-Item y", " !dyn"},
      {"Write-Output @'", "write-output() !dyn"},
      {"Write-Output @'\nab\n\"@ x", "write-output(ab,x)"},
  });
}

TEST(ParsePs, VariableShellWithSwitchIsUnwrapped) {
  // The switch after the variable shows that a shell is meant, so its script is read, but the mark
  // stays because the program itself is unknown. "del" is cmd's own command here and is not
  // resolved to remove-item.
  expect_cases({
      {"& $env:ComSpec /c del a", "del(a) !dyn"},
      {"& \"$PSHOME\\pwsh.exe\" -c 'Remove-Item x'", "remove-item(x) !dyn"},
      {"& $env:ComSpec", " !dyn"},
  });
}

TEST(ParsePs, ResolveAlias) {
  EXPECT_EQ(resolve_alias("ls").name, "get-childitem");
  EXPECT_EQ(resolve_alias("LS").alias, "ls");
  // The folder and the capitals are dropped before the alias table is searched.
  EXPECT_EQ(resolve_alias("C:\\bin\\Kill").name, "stop-process");
  EXPECT_EQ(resolve_alias("curl.exe").name, "curl");
  EXPECT_EQ(resolve_alias("curl.exe").alias, std::nullopt);
  EXPECT_EQ(resolve_alias("Get-Item").name, "get-item");
  EXPECT_EQ(resolve_alias("Get-Item").alias, std::nullopt);
}

TEST(ParsePs, Helpers) {
  const std::vector<char32_t> text = collect_chars("a(b')'c)d) e");
  // The ")" at 4 is quoted and passed over. From 0, the "(" at 1 is matched by the ")" at 7,
  // leaving 9 as the answer; from 2 that same 7 closes.
  EXPECT_EQ(find_closing(text, 0, '(', ')'), 9u);
  EXPECT_EQ(find_closing(text, 2, '(', ')'), 7u);
  const std::vector<char32_t> open = collect_chars("(a");
  EXPECT_EQ(find_closing(open, 1, '(', ')'), 2u);
  // Commas inside quotes, parentheses or brackets do not split, and two commas in a row leave an
  // empty argument between them.
  EXPECT_EQ(split_call_arguments(collect_chars(" 'a,b' , f(x, y) ,, [int[]](1,2) ")),
            (std::vector<std::string>{"a,b", "f(x, y)", "", "[int[]](1,2)"}));
  // Empty text means a call with no arguments, not one with a single empty argument.
  EXPECT_EQ(split_call_arguments(collect_chars("")), std::vector<std::string>{});
  for (std::string_view op : {"=", "+=", "-=", "*=", "/=", "%=", "?\?="})
    EXPECT_TRUE(is_assignment_operator(op)) << op;
  // The whole text must be an operator, so "=x" fails although it begins with one.
  for (std::string_view op : {"==", "-eq", "=x", ""})
    EXPECT_FALSE(is_assignment_operator(op)) << op;
}

}  // namespace
}  // namespace remote::ps
