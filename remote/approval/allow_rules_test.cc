/*
 * Checks the allow rules mostly through tables of command, shell and expected result. The first
 * tests cover splitting and its refusals, the next ones building and comparing single rules, and
 * the later ones the whole decision of allow_rules_match and the rules that probe_rules and
 * exact_rule make. The expected messages are compared in full, so a change of wording in the code
 * must be made here as well.
 */
#include "remote/approval/allow_rules.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

using W = std::vector<std::string>;

TEST(CheckCommandShape, Words) {
  struct Case {
    std::string text;
    Shell shell;
    W want;
  };
  // The same characters appear under different shells on purpose: a no-break space splits words in
  // sh, curly quotes are plain text there, and single quotes stay in the word on cmd. The last
  // case is exactly 4000 bytes long, 3996 plus the four of " b c", and must still pass.
  const Case cases[] = {
      {"  git status  ", Shell::Sh, {"git", "status"}},
      {"git  status", Shell::Sh, {"git", "status"}},
      {"\tgit status\t", Shell::Sh, {"git", "status"}},
      {"ls\u00a0-l", Shell::Sh, {"ls", "-l"}},
      {"echo \u201cx\u201d", Shell::Sh, {"echo", "\u201cx\u201d"}},
      {"echo 'a;b'", Shell::Sh, {"echo", "a;b"}},
      {"echo '$HOME'", Shell::Sh, {"echo", "$HOME"}},
      {"echo 'a'", Shell::Cmd, {"echo", "'a'"}},
      {"dir /s", Shell::Cmd, {"dir", "/s"}},
      {"a\"b c\"d", Shell::Sh, {"ab cd"}},
      {"echo \"\"", Shell::Sh, {"echo", ""}},
      {"echo \"a\\b\"", Shell::PowerShell, {"echo", "a\\b"}},
      {"make FOO=1", Shell::Sh, {"make", "FOO=1"}},
      {std::string(3996, 'a') + " b c", Shell::Sh, {std::string(3996, 'a'), "b", "c"}},
  };
  for (const Case& c : cases) {
    const auto got = check_command_shape(c.text, c.shell);
    // ASSERT rather than EXPECT, because the next line reads the value, which a refused command
    // does not have.
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(CheckCommandShape, TheEightMessages) {
  struct Case {
    std::string text;
    Shell shell;
    const char* want;
  };
  // Each message appears at least once. The NUL case needs its explicit length 4, since a plain
  // literal would end after "ls". A tab is refused only between words, as the outer ones are
  // trimmed away. U+0085 is white space in Unicode, yet the control test comes first and names it
  // a control character. The message that ends in three backticks is one offending backtick inside
  // the usual pair.
  const Case cases[] = {
      {"   ", Shell::Sh, "빈 명령"},
      {std::string(4001, 'a'), Shell::Sh, "여러 줄이거나 너무 긴 명령"},
      {"ls\nrm x", Shell::Sh, "여러 줄이거나 너무 긴 명령"},
      {"ls\rx", Shell::PowerShell, "여러 줄이거나 너무 긴 명령"},
      {std::string("ls\0x", 4), Shell::Sh, "여러 줄이거나 너무 긴 명령"},
      {"git\tstatus", Shell::Sh, "제어 문자"},
      {"ls \u0085x", Shell::Sh, "제어 문자"},
      {"git\u00a0status", Shell::PowerShell, "유니코드 따옴표·공백"},
      {"git\u3000status", Shell::Cmd, "유니코드 따옴표·공백"},
      {"echo \u2019x\u2019", Shell::PowerShell, "유니코드 따옴표·공백"},
      {"ls; rm x", Shell::Sh, "명령을 잇거나 바꾸는 기호 `;`"},
      {"cat a\\b", Shell::Sh, "명령을 잇거나 바꾸는 기호 `\\`"},
      {"Get-Item @args", Shell::PowerShell, "명령을 잇거나 바꾸는 기호 `@`"},
      {"echo %PATH%", Shell::Cmd, "명령을 잇거나 바꾸는 기호 `%`"},
      {"echo a^b", Shell::Cmd, "명령을 잇거나 바꾸는 기호 `^`"},
      {"echo \"$HOME\"", Shell::Sh, "따옴표 안에서도 바뀌는 기호 `$`"},
      {"echo \"`x`\"", Shell::PowerShell, "따옴표 안에서도 바뀌는 기호 ```"},
      {"echo \"%PATH%\"", Shell::Cmd, "따옴표 안에서도 바뀌는 기호 `%`"},
      {"echo \"abc", Shell::Sh, "닫히지 않은 따옴표"},
      {"echo 'abc", Shell::PowerShell, "닫히지 않은 따옴표"},
      {"FOO=1 make", Shell::Sh, "앞에 환경 변수를 붙인 명령"},
  };
  for (const Case& c : cases) {
    const auto got = check_command_shape(c.text, c.shell);
    // The error may be read only when there is no value, so a command that passes must end the
    // test here.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

TEST(RuleWords, BuildsPrefixRulesAndRefusesOutsideWords) {
  const auto rule = rule_words("mvn test", Shell::Sh);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->tokens, (W{"mvn", "test"}));
  EXPECT_TRUE(rule->prefix);
  const char* outside = "폴더 밖 경로처럼 보이는 낱말은 규칙에 쓸 수 없습니다";
  EXPECT_EQ(rule_words("cat ../x", Shell::Sh).error(), outside);
  EXPECT_EQ(rule_words("Get-Content C:\\x", Shell::PowerShell).error(), outside);
  // An absolute program path is refused as well, because rule_words tests the first word like the
  // others.
  EXPECT_EQ(rule_words("/usr/bin/git status", Shell::Sh).error(), outside);
  // A refusal of the shape comes through rule_words with its message unchanged.
  EXPECT_EQ(rule_words("ls; rm", Shell::Sh).error(), "명령을 잇거나 바꾸는 기호 `;`");
}

TEST(RuleMatches, PrefixAndCase) {
  const AllowRule prefix{{"git", "status"}, true};
  const AllowRule exact{{"git", "status"}, false};
  EXPECT_TRUE(rule_matches(prefix, {"git", "status", "-s"}, Shell::Sh));
  // "stat" is the beginning of "status", but prefix means leading whole words, not leading
  // letters.
  EXPECT_FALSE(rule_matches(prefix, {"git", "stat"}, Shell::Sh));
  EXPECT_FALSE(rule_matches(prefix, {"git"}, Shell::Sh));
  EXPECT_TRUE(rule_matches(exact, {"git", "status"}, Shell::Sh));
  EXPECT_FALSE(rule_matches(exact, {"git", "status", "-s"}, Shell::Sh));
  // Outside sh both program names are folded, so "GIT.exe" and "git" meet as "git".
  EXPECT_TRUE(rule_matches({{"git"}, true}, {"GIT.exe", "status"}, Shell::PowerShell));
  EXPECT_FALSE(rule_matches({{"git"}, true}, {"Git", "status"}, Shell::Sh));
  // The folding stops at the program: an argument that differs in case does not match, even on
  // PowerShell.
  EXPECT_FALSE(rule_matches({{"git", "Status"}, true}, {"git", "status"}, Shell::PowerShell));
  // A prefix rule without tokens must not turn into a rule for everything.
  EXPECT_FALSE(rule_matches({{}, true}, {"git"}, Shell::Sh));
}

TEST(RunsScript, Table) {
  struct Case {
    const char* text;
    Shell shell;
    bool want;
  };
  // Several cases form pairs around one condition: "node scripts/x" has a slash in its operand and
  // "node app" has not; "bash deploy.sh" has an operand and "bash" has none; "bin/tool x" is a
  // relative path and "/usr/bin/git status" an absolute one. "powershell -f x" is caught by the
  // option, not by the name of the file.
  const Case cases[] = {
      {"./run.sh", Shell::Sh, true},
      {"bin/tool x", Shell::Sh, true},
      {"bash deploy.sh", Shell::Sh, true},
      {"python tool.py", Shell::Sh, true},
      {"python -m pkg.tool", Shell::Sh, true},
      {"node scripts/x", Shell::Sh, true},
      {"sh -c ls", Shell::Sh, true},
      {"deploy.sh", Shell::Sh, true},
      {"python3 --version", Shell::Sh, false},
      {"node --version", Shell::Sh, false},
      {"node app", Shell::Sh, false},
      {"bash", Shell::Sh, false},
      {"java -version", Shell::Sh, false},
      {"/usr/bin/git status", Shell::Sh, false},
      {"pwsh -File x.ps1", Shell::PowerShell, true},
      {"powershell -f x", Shell::PowerShell, true},
      {".\\build", Shell::PowerShell, true},
      {"tools\\x.exe", Shell::PowerShell, true},
      {"build.bat", Shell::Cmd, true},
      {"Get-ChildItem", Shell::PowerShell, false},
  };
  for (const Case& c : cases) EXPECT_EQ(runs_script(c.text, c.shell), c.want) << c.text;
}

TEST(AllowRulesMatch, WhatNoRuleCanAllow) {
  // There is a prefix rule for the program of each command below, so an expected false comes from
  // one of the refusals and not from a rule that is lacking.
  const std::vector<AllowRule> rules = {{{"git"}, true},        {{"cat"}, true}, {{"pip"}, true},
                                        {{"bash"}, true},       {{"rm"}, true},  {{"ver"}, true},
                                        {{"Get-Content"}, true}};
  struct Case {
    const char* text;
    Shell shell;
    bool want;
  };
  // "ver" is false because allow_words gives no words on cmd at all. "get-content" is true
  // although the rule is written with capitals, since rule_matches folds the first word outside
  // sh.
  const Case cases[] = {
      {"git log --oneline", Shell::Sh, true},
      {"cat /etc/passwd", Shell::Sh, false},
      {"cat src/../../x", Shell::Sh, false},
      {"pip install x", Shell::Sh, false},
      {"bash x.sh", Shell::Sh, false},
      {"git push --force", Shell::Sh, false},
      {"rm -rf ./", Shell::Sh, false},
      {"git log | sh", Shell::Sh, false},
      {"ver", Shell::Cmd, false},
      {"Get-Content a.txt", Shell::PowerShell, true},
      {"get-content a.txt", Shell::PowerShell, true},
      {"Get-Content a.txt; rm x", Shell::PowerShell, false},
      {"git status", Shell::Sh, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(allow_rules_match(rules, c.text, c.shell), c.want) << c.text;
  // The command allowed in the table is refused with an empty list: passing the checks is not
  // enough without a rule.
  EXPECT_FALSE(allow_rules_match({}, "git status", Shell::Sh));
}

TEST(ProbeRules, PerShell) {
  // Joins the tokens of each rule with blanks, so that a rule compares as one string. The
  // comparisons below therefore also fix the order of the list.
  auto first_words = [](Shell shell) {
    std::vector<std::string> out;
    for (const AllowRule& rule : probe_rules(shell)) {
      EXPECT_TRUE(rule.prefix);
      std::string joined;
      for (const std::string& t : rule.tokens) joined += (joined.empty() ? "" : " ") + t;
      out.push_back(joined);
    }
    return out;
  };
  const W common = {"git status",       "java -version",  "mvn -v",        "mvn --version",
                    "gradle --version", "node --version", "npm --version", "python3 --version"};
  W sh = common, ps = common, cmd = common;
  sh.insert(sh.end(), {"pwd", "uname"});
  ps.insert(ps.end(), {"Get-Location", "pwd"});
  cmd.push_back("ver");
  EXPECT_EQ(first_words(Shell::Sh), sh);
  EXPECT_EQ(first_words(Shell::PowerShell), ps);
  EXPECT_EQ(first_words(Shell::Cmd), cmd);
}

// The rule must keep the arguments and match nothing longer. The two refusals come from different
// places: the outside path is found in exact_rule itself, while cmd is turned away by allow_words.
TEST(ExactRule, CopiesTheWordsWithoutPrefix) {
  const auto rule = exact_rule("git log -n 3", Shell::Sh);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->tokens, (W{"git", "log", "-n", "3"}));
  EXPECT_FALSE(rule->prefix);
  EXPECT_FALSE(exact_rule("cat /etc/passwd", Shell::Sh));
  EXPECT_FALSE(exact_rule("ver", Shell::Cmd));
}

TEST(FoldExeName, Table) {
  EXPECT_EQ(fold_exe_name("Git.EXE"), "git");
  // Cutting the ending may leave an empty name, and an ".exe" in the middle of a name stays.
  EXPECT_EQ(fold_exe_name(".exe"), "");
  EXPECT_EQ(fold_exe_name("a.exe.bak"), "a.exe.bak");
}

}  // namespace
}  // namespace remote
