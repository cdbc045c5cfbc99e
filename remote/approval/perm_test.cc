#include "remote/approval/perm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote::perm {
namespace {

using Kind = PermVerdict::Kind;

PermRule shell_rule(const char* pattern, Effect effect) {
  return new_rule("shell", pattern, effect);
}

// A short account of a verdict: "covered", "uncovered", "denied: <text>" or
// "ask: <label> [patterns]".
std::string describe(const PermVerdict& v) {
  switch (v.kind) {
    case Kind::Covered:
      return v.covered ? "covered" : "uncovered";
    case Kind::Denied:
      return "denied: " + v.message;
    case Kind::Ask: {
      std::string out = "ask: " + v.label + " [";
      for (size_t k = 0; k < v.patterns.size(); ++k) out += (k ? "," : "") + v.patterns[k];
      return out + "]";
    }
  }
  return "";
}

TEST(PermGlob, Matching) {
  struct Case {
    const char* text;
    const char* pattern;
    bool fold;
    bool match;
  } cases[] = {
      {"git", "git *", false, true},
      {"git push", "git *", false, true},
      {"gitk", "git*", false, true},
      {"rmdir x", "rm *", false, false},
      {"git push", "Git *", false, false},
      {"git push", "Git *", true, true},
      {"c:/work/a.txt", "C:\\work\\*", true, true},
      {"a/b c", "a*c", false, true},
      {"ab", "a?", false, true},
      {"a", "a?", false, false},
      {"한글", "한?", false, true},
      {"ÄB", "äb", true, true},
      {"x", "[x]", false, false},
      {"anything", "*", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_match(c.text, c.pattern, c.fold), c.match) << c.text << " ~ " << c.pattern;
}

TEST(PermRulePath, Keys) {
  struct Case {
    const char* work;
    const char* path;
    const char* key;
  } cases[] = {
      {"C:/w/", "./src/../a.txt", "C:/w/a.txt"},
      {"C:/w/", ".", "C:/w"},
      {"", "", "/"},
      {"C:\\w", "src\\..\\secrets\\key", "C:/w/secrets/key"},
      {"/w", " /etc//./passwd ", "/etc/passwd"},
      {"/w", "/../x", "/x"},
      {"/w", "../../../x", "/x"},
      {"C:/w", "D:/a/../..", "D:"},
      {"/w", "././a/b/", "/w/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_path(c.work, c.path), c.key) << c.path;
}

TEST(PermPathRules, DotDotPathsMeetDenyRules) {
  const PermSet set{.rules = {new_rule("*", "/w/secrets/*", Effect::Deny)}, .saved = {}};
  EXPECT_EQ(describe(check_path_rules(set, "read", "/w", "src/../secrets/key", false)),
            "denied: 권한 규칙(* `/w/secrets/*` 거부)에 걸렸습니다");
  EXPECT_EQ(describe(check_path_rules(set, "read", "/w", "src/key", false)), "uncovered");
  const PermSet ask{.rules = {new_rule("edit", "*.env", Effect::Ask)}, .saved = {}};
  EXPECT_EQ(describe(check_path_rules(ask, "edit", "C:/w", "Prod.ENV", true)),
            "ask: edit `*.env` 확인 [*]");
  EXPECT_EQ(describe(check_path_rules(ask, "read", "C:/w", "prod.env", true)), "uncovered");
}

TEST(PermShellRules, Verdicts) {
  const PermRule deny_rm = shell_rule("rm *", Effect::Deny);
  const PermRule allow_build = shell_rule("rm -rf build", Effect::Allow);
  const PermRule allow_ls = shell_rule("ls *", Effect::Allow);
  const PermRule ask_rm = shell_rule("rm *", Effect::Ask);
  const std::string rm_denied = "denied: 권한 규칙(shell `rm *` 거부)에 걸렸습니다";
  struct Case {
    PermSet set;
    Shell shell;
    const char* command;
    std::string verdict;
  } cases[] = {
      {{{deny_rm, allow_build}, {}}, Shell::Sh, "rm -rf build", "covered"},
      {{{deny_rm, allow_build}, {}}, Shell::Sh, "rm x", rm_denied},
      {{{allow_ls}, {}}, Shell::Sh, "ls && rm x", "uncovered"},
      {{{allow_ls}, {}}, Shell::Sh, "ls -la | grep x", "uncovered"},
      {{{allow_ls}, {}}, Shell::Sh, "ls -la", "covered"},
      {{{allow_ls, deny_rm}, {}}, Shell::Sh, "ls && rm x", rm_denied},
      {{}, Shell::Sh, "rm x", "uncovered"},
      {{{allow_ls}, {}}, Shell::Sh, "cd src", "uncovered"},
      {{{allow_ls}, {}}, Shell::Sh, "FOO=1", "uncovered"},
      {{{allow_ls}, {}}, Shell::Sh, "for x in a b", "uncovered"},
      // Saved rules always allow, are consulted before `rules` for asking,
      // but never stop a denial.
      {{{ask_rm}, {shell_rule("rm *", Effect::Deny)}}, Shell::Sh, "rm x", "covered"},
      {{{deny_rm}, {shell_rule("rm *", Effect::Allow)}}, Shell::Sh, "rm x", rm_denied},
      {{{ask_rm}, {}}, Shell::Sh, "FOO=1 rm -rf x > log", "ask: shell `rm *` 확인 [rm *]"},
      {{{shell_rule("npm *", Effect::Ask)}, {}},
       Shell::Sh,
       "npm run build && git push origin",
       "ask: shell `npm *` 확인 [npm run build *,git push *]"},
      // Folding: exact on sh, case-blind on PowerShell and cmd.
      {{{shell_rule("Git *", Effect::Allow)}, {}}, Shell::Sh, "git push", "uncovered"},
      {{{shell_rule("Git *", Effect::Allow)}, {}}, Shell::PowerShell, "git push", "covered"},
      // A PowerShell alias meets rules for itself and for its cmdlet.
      {{{shell_rule("Remove-Item *", Effect::Deny)}, {}},
       Shell::PowerShell,
       "del x",
       "denied: 권한 규칙(shell `Remove-Item *` 거부)에 걸렸습니다"},
      {{{shell_rule("del *", Effect::Deny)}, {}},
       Shell::PowerShell,
       "del x",
       "denied: 권한 규칙(shell `del *` 거부)에 걸렸습니다"},
      // A full path on cmd meets rules for the bare program name.
      {{{shell_rule("git *", Effect::Allow)}, {}},
       Shell::Cmd,
       "C:\\Git\\bin\\git.exe status",
       "covered"},
      // The other forms of an sh command meet deny rules.
      {{{deny_rm}, {}}, Shell::Sh, "'rm' -rf x", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "\\rm -rf x", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "/bin/rm -rf x", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "env rm -rf x", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "sudo -u root rm -rf x", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "find . | xargs rm -f", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "bash -c 'rm -rf x'", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "echo $(rm -rf x)", rm_denied},
      {{{ask_rm}, {}}, Shell::Sh, "timeout 5 rm x", "ask: shell `rm *` 확인 [timeout *]"},
      {{{deny_rm}, {}}, Shell::Sh, "trap 'rm x' EXIT", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "su -c 'rm x'", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "env -S 'rm x'", rm_denied},
      {{{deny_rm}, {}}, Shell::Sh, "ionice -c 3 rm x", rm_denied},
      // A program named at run time or a script read from input cannot be
      // matched: a deny rule refuses it, an ask rule asks.
      {{{deny_rm}, {}},
       Shell::Sh,
       "$'rm' x",
       "denied: 명령의 구조를 나눠 볼 수 없어(dynamic-execution) 거부 규칙(shell `rm *` 거부)과 "
       "맞춰 보지 못했습니다. 단순한 명령으로 나눠 다시 하세요"},
      {{{ask_rm}, {}}, Shell::Sh, "$'rm' x", "ask: shell `rm *` 확인 []"},
      {{{ask_rm}, {}}, Shell::Sh, "r$(true)m x", "ask: shell `rm *` 확인 []"},
      {{{ask_rm}, {}}, Shell::Sh, "echo rm x | sh", "ask: shell `rm *` 확인 []"},
      {{{ask_rm}, {}}, Shell::Sh, "echo rm x | bash -s", "ask: shell `rm *` 확인 []"},
      {{{ask_rm}, {}}, Shell::Sh, "trap 'rm x' EXIT", "ask: shell `rm *` 확인 [trap *]"},
      // Near misses: a substitution in an argument and a comment are read.
      {{{deny_rm}, {}}, Shell::Sh, "echo \"$(date)\" > stamp", "uncovered"},
      {{{allow_ls, deny_rm}, {}}, Shell::Sh, "ls # then rm x", "covered"},
      // ...but never let an allow rule cover the wrapped command.
      {{{shell_rule("rm *", Effect::Allow)}, {}}, Shell::Sh, "sudo rm -rf x", "uncovered"},
      {{{shell_rule("rm *", Effect::Allow)}, {}}, Shell::Sh, "/tmp/rm -rf x", "uncovered"},
      // Lines that cannot be divided meet the first shell deny rule, else
      // the first shell ask rule.
      {{{allow_ls, shell_rule("curl *", Effect::Deny), deny_rm}, {}},
       Shell::Sh,
       "cat <<EOF",
       "denied: 명령의 구조를 나눠 볼 수 없어(heredoc) 거부 규칙(shell `curl *` 거부)과 맞춰 보지 "
       "못했습니다. 단순한 명령으로 나눠 다시 하세요"},
      {{{allow_ls, ask_rm}, {}}, Shell::Sh, "eval x", "ask: shell `rm *` 확인 []"},
      {{{allow_ls}, {}}, Shell::Sh, "eval x", "uncovered"},
      {{{new_rule("read", "*", Effect::Deny)}, {}}, Shell::Sh, "eval x", "uncovered"},
      {{{shell_rule("x", Effect::Deny)}, {}},
       Shell::PowerShell,
       "Invoke-Expression $x",
       "denied: 명령의 구조를 나눠 볼 수 없어(dynamic-execution) 거부 규칙(shell `x` 거부)과 맞춰 "
       "보지 못했습니다. 단순한 명령으로 나눠 다시 하세요"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(check_shell_rules(c.set, c.command, c.shell)), c.verdict) << c.command;
}

TEST(PermEvaluate, LastMatchDecidesAndActionIsNeverFolded) {
  const PermSet set{
      .rules = {new_rule("*", "a", Effect::Deny), new_rule("Read", "a", Effect::Allow),
                new_rule("re*", "a", Effect::Allow)},
      .saved = {}};
  EXPECT_EQ(describe(evaluate_keys(set, "read", {"a"}, {}, false)), "covered");
  EXPECT_EQ(describe(evaluate_keys(set, "edit", {"a"}, {}, false)),
            "denied: 권한 규칙(* `a` 거부)에 걸렸습니다");
  EXPECT_EQ(describe(evaluate_keys(set, "read", {}, {}, false)), "uncovered");
  EXPECT_EQ(describe(evaluate_keys(set, "read", {"a", "b"}, {}, false)), "uncovered");
}

TEST(PermSplitSh, Units) {
  struct Case {
    const char* command;
    std::vector<std::string> texts;
  } cases[] = {
      {"echo $(rm -rf x)", {"rm -rf x", "echo $(rm -rf x)"}},
      {"FOO=1 npm run build > out.txt", {"npm run build > out.txt"}},
      {"f() { x; }", {"f(", "x"}},
      {"cat <<< hi", {"cat <<< hi"}},
      {"a 2>&1 | b &\nc", {"a", "b", "c"}},
      {"a |\n b", {"a", "b"}},
      {"(a) | b", {"a", "b"}},
      {"echo \"x `id` y\" # rm -rf /", {"id", "echo \"x `id` y\""}},
      {"if true; then make; fi", {"true", "make"}},
      {"echo ${A:-)} $((1+(2))) x", {"echo ${A:-)} $((1+(2))) x"}},
      {"echo a\\\nb", {"echo a\\\nb"}},
      {"export A=1; unset B; for x in y", {}},
  };
  for (const Case& c : cases) {
    const SplitResult got = split_sh(c.command, 0);
    ASSERT_TRUE(got.has_value()) << c.command << ": " << got.error();
    std::vector<std::string> texts;
    for (const RuleUnit& u : *got) texts.push_back(u.text);
    EXPECT_EQ(texts, c.texts) << c.command;
  }
  const SplitResult build = split_sh("FOO=1 npm run build > out.txt", 0);
  ASSERT_TRUE(build.has_value());
  EXPECT_EQ(build->front().words, (std::vector<std::string>{"npm", "run", "build"}));
  EXPECT_EQ(suggested_patterns(*build), (std::vector<std::string>{"npm run build *"}));
}

TEST(PermSplitSh, Errors) {
  std::string nine_deep = "x";
  for (int k = 0; k < 9; ++k) nine_deep = "echo $(" + nine_deep + ")";
  std::string eight_deep = "x";
  for (int k = 0; k < 8; ++k) eight_deep = "echo $(" + eight_deep + ")";
  struct Case {
    std::string command;
    const char* code;
  } cases[] = {
      {"cat <<EOF", "heredoc"},
      {"echo >", "invalid-redirect"},
      {"echo > | x", "invalid-redirect"},
      {"a |", "invalid-structure"},
      {"| a", "invalid-structure"},
      {"a && ;", "invalid-structure"},
      {"echo 'x", "unterminated-quote"},
      {"echo \"x", "unterminated-quote"},
      {"echo $(x", "unterminated-quote"},
      {"echo ${x", "unterminated-quote"},
      {"echo `x", "unterminated-quote"},
      {"echo x\\", "unterminated-escape"},
      {"eval x", "dynamic-execution"},
      {"A=1 eval x", "dynamic-execution"},
      {"echo $(eval x)", "dynamic-execution"},
      {"function f { x; }", "compound-command"},
      {"case x in", "compound-command"},
      {"a;; b", "compound-command"},
      {"'f()' x", "compound-command"},
      {nine_deep, "invalid-structure"},
  };
  for (const Case& c : cases) {
    const SplitResult got = split_sh(c.command, 0);
    ASSERT_FALSE(got.has_value()) << c.command << " gave " << got->size() << " units";
    EXPECT_EQ(got.error(), c.code) << c.command;
  }
  EXPECT_TRUE(split_sh(eight_deep, 0).has_value());
}

TEST(PermSplit, WindowsShells) {
  EXPECT_EQ(split_units("echo \"x", Shell::Cmd).error(), "unterminated-quote");
  const SplitResult ps =
      split_units("gci -Recurse | [IO.File]::ReadAllText('a')", Shell::PowerShell);
  ASSERT_TRUE(ps.has_value());
  ASSERT_EQ(ps->size(), 1u);
  EXPECT_EQ(ps->front().text, "gci -recurse");
  EXPECT_EQ(ps->front().extra_keys, (std::vector<std::string>{"get-childitem -recurse"}));
  const RuleUnit same_case = unit_from_parsed({.program = "git",
                                               .args = {"status"},
                                               .written = "GIT",
                                               .alias_of = {},
                                               .via_xargs = false,
                                               .pieces = {}});
  EXPECT_EQ(same_case.text, "GIT status");
  EXPECT_TRUE(same_case.extra_keys.empty());
}

TEST(PermSuggestions, Prefixes) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> prefix;
  } cases[] = {
      {{"npm", "run", "build", "--x"}, {"npm", "run", "build"}},
      {{"git", "push", "origin"}, {"git", "push"}},
      {{"rm", "-rf", "x"}, {"rm"}},
      {{"gh", "pr", "list", "x"}, {"gh", "pr", "list"}},
      {{"docker", "compose"}, {"docker", "compose"}},
      {{"mytool", "a"}, {"mytool"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_prefix(c.words), c.prefix);
  EXPECT_EQ(patterns_for_command("cat <<EOF", Shell::Sh), std::vector<std::string>{});
  EXPECT_EQ(patterns_for_command("rm a; rm b; ls", Shell::Sh),
            (std::vector<std::string>{"rm *", "ls *"}));
}

TEST(PermRules, SmallHelpers) {
  EXPECT_TRUE(validate_rule("shell", "git *").has_value());
  EXPECT_EQ(validate_rule("write", "x").error().render(),
            "action 은 *, shell, read, edit 중 하나여야 한다");
  for (const std::string& bad :
       {std::string("  "), std::string(501, 'a'), std::string("a\nb"), std::string("a\0b", 3)})
    EXPECT_EQ(validate_rule("*", bad).error().render(),
              "pattern 은 비지 않은 한 줄(500바이트 이하)이어야 한다");
  EXPECT_EQ(parse_effect(" DENY "), Effect::Deny);
  EXPECT_EQ(parse_effect("block"), std::nullopt);
  EXPECT_EQ(rule_label(new_rule("read",
                                "a\x1b"
                                "b",
                                Effect::Ask)),
            "read `a\\u{001B}b` 확인");
  EXPECT_EQ(drop_reserved_words({"do", "x", "}", "done", "y"}),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(has_non_deny_rule({new_rule("shell", "x", Effect::Ask)}, "shell"));
  EXPECT_FALSE(has_non_deny_rule(
      {new_rule("*", "x", Effect::Allow), new_rule("shell", "x", Effect::Deny)}, "shell"));
}

}  // namespace
}  // namespace remote::perm
