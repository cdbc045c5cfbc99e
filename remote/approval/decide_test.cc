#include "remote/approval/decide.h"

#include <gtest/gtest.h>

#include <string>

#include "remote/approval/approval.h"
#include "remote/danger/hard_block.h"

namespace remote {
namespace {

using Pids = std::optional<std::vector<uint32_t>>;

TEST(RunsWithoutAsking, Table) {
  const std::vector<AllowRule> none;
  const std::vector<AllowRule> allow = {{{"mvn", "test"}, true}};
  const std::vector<AllowRule> remembered = {{{"ls"}, true}};
  struct Case {
    Mode mode;
    Shell shell;
    const std::vector<AllowRule>* allow;
    const std::vector<AllowRule>* remembered;
    const char* command;
    bool want;
  };
  const Case cases[] = {
      {Mode::ReadOnly, Shell::Sh, &allow, &remembered, "ls", false},
      {Mode::ReadOnly, Shell::Sh, &none, &none, "git status", false},
      {Mode::Auto, Shell::Sh, &none, &none, "ls", true},
      {Mode::Auto, Shell::Sh, &none, &none, "sudo apt-get install jq", true},
      {Mode::Auto, Shell::Sh, &none, &none, ":(){ :|:& };:", false},
      // Calls what another program prints cannot make; calls past the
      // aliases read may be a bomb, which is asked about.
      {Mode::Auto, Shell::Sh, &none, &none,
       "f() { read -r a < <(ps); echo $(( $a + 1 )); echo $(( $a + 2 )); }; f", true},
      {Mode::Auto, Shell::Sh, &none, &none,
       "alias a1=a2; alias a2=a3; alias a3=a4; alias a4=a5; alias a5=a6; alias a6=a7; "
       "alias a7=a8; alias a8=a9; alias a9=a10; alias a10=f; f(){ a1|a1& }; f",
       false},
      {Mode::Auto, Shell::Sh, &none, &none, "rm -rf ~", false},
      {Mode::Auto, Shell::PowerShell, &none, &none, "Get-ChildItem", true},
      {Mode::Auto, Shell::PowerShell, &none, &none, "& $tool", false},
      {Mode::Auto, Shell::PowerShell, &none, &none, "Invoke-Expression $x", false},
      {Mode::Auto, Shell::Cmd, &none, &none, "%COMSPEC% /c dir", false},
      {Mode::Auto, Shell::Cmd, &none, &none, "dir /s", true},
      {Mode::Ask, Shell::Sh, &allow, &none, "git status", false},
      {Mode::Ask, Shell::Sh, &allow, &none, "mvn test", false},
      {Mode::Ask, Shell::Sh, &none, &remembered, "ls -la", true},
      {Mode::Allowlist, Shell::Sh, &none, &none, "git status", true},
      {Mode::Allowlist, Shell::Sh, &none, &none, "git status --short", true},
      {Mode::Allowlist, Shell::Sh, &allow, &none, "mvn test -q", true},
      {Mode::Allowlist, Shell::Sh, &allow, &remembered, "ls src", true},
      {Mode::Allowlist, Shell::Sh, &allow, &remembered, "ls /etc", false},
      {Mode::Allowlist, Shell::Sh, &allow, &remembered, "ls; rm -rf x", false},
      {Mode::Allowlist, Shell::Sh, &none, &none, "git push", false},
      {Mode::Allowlist, Shell::PowerShell, &none, &none, "Get-Location", true},
      {Mode::Allowlist, Shell::Cmd, &none, &none, "ver", false},
      {Mode::Allowlist, Shell::Cmd, &allow, &remembered, "ls", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runs_without_asking(c.mode, c.shell, *c.allow, *c.remembered, c.command), c.want)
        << mode_wire_name(c.mode) << " " << shell_wire_name(c.shell) << " " << c.command;
}

// A line whose reading would run past the verdict's budget of work is one
// that cannot be read: never refused in every mode, asked about in auto,
// and its card says its content is not known. Here-documents fed to a shell
// that eval a function's own calls (read again at every level), and
// parameters spelled into more lines than a bound of their own allows.
TEST(RunsWithoutAsking, PastTheVerdictsBudgetALineIsAskedAboutNeverRefused) {
  std::string nested = "f(){ sh <<E\n";
  for (int k = 0; k < 40; ++k) nested += "eval ) ";
  nested += "eval f(eval find\nE\n}";
  std::string spelled = "set --";
  for (int k = 0; k < 500; ++k) spelled += " w" + std::to_string(k);
  spelled += ";";
  for (int k = 0; k < 500; ++k) spelled += " p" + std::to_string(k) + " \"$@\";";
  for (const std::string& line : {nested, spelled}) {
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_TRUE(danger::sh_danger_verdict(line).past_budget);
    EXPECT_EQ(hard_block_reason(line, Shell::Sh, {}), std::nullopt);
    EXPECT_FALSE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, line));
    EXPECT_EQ(approval_risk_reason(line, Shell::Sh), "내용을 알 수 없는 명령");
  }
  // Where one reading gives up past a bound of its own, what the others
  // surely find is still refused; the words no reading settles are asked
  // about in every mode, whatever the person's rules allow.
  EXPECT_TRUE(danger::sh_danger_verdict(spelled).past_budget);
  EXPECT_FALSE(rules_may_cover(Shell::Sh, spelled));
  for (const std::string tail :
       {"f() { rm -rf \"$1\"; }; f ~", "alias r='rm -rf'; r ~", "sh -c '\"$@\"' _ rm -rf ~"}) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(hard_block_reason(spelled + "\n" + tail, Shell::Sh, {}),
              "루트나 홈 폴더를 통째로 지우는 명령");
  }
  // A verdict does not depend on what was judged before it: a long line
  // whose parse a check kept draws on the budget as reading it did.
  std::string evals = "x='echo " + std::string(900, 'a') + ";'; eval \"";
  for (int k = 0; k < 400; ++k) evals += "$x";
  evals += "\"; f() { rm -rf \"$1\"; }; f ~";
  const danger::ShVerdict first = danger::sh_danger_verdict(evals);
  const danger::ShVerdict again = danger::sh_danger_verdict(evals);
  EXPECT_EQ(first.reason, again.reason);
  EXPECT_EQ(first.past_budget, again.past_budget);
  // A line read within it keeps its verdict.
  EXPECT_FALSE(danger::sh_danger_verdict("rm -rf /").past_budget);
  EXPECT_TRUE(rules_may_cover(Shell::Sh, "rm -rf build"));
  EXPECT_EQ(hard_block_reason("rm -rf /", Shell::Sh, {}), "루트나 홈 폴더를 통째로 지우는 명령");
  EXPECT_TRUE(runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, "rm -rf build"));
}

TEST(EffectiveRules, OrderPerMode) {
  const std::vector<AllowRule> allow = {{{"mvn", "test"}, true}};
  const std::vector<AllowRule> remembered = {{{"ls"}, false}};
  EXPECT_TRUE(effective_rules(Mode::ReadOnly, Shell::Sh, allow, remembered).empty());
  EXPECT_TRUE(effective_rules(Mode::Auto, Shell::Sh, allow, remembered).empty());
  const auto ask = effective_rules(Mode::Ask, Shell::Sh, allow, remembered);
  ASSERT_EQ(ask.size(), 1u);
  EXPECT_TRUE(same_rule(ask[0], remembered[0]));
  const auto list = effective_rules(Mode::Allowlist, Shell::Sh, allow, remembered);
  const auto probes = probe_rules(Shell::Sh);
  ASSERT_EQ(list.size(), probes.size() + 2);
  EXPECT_TRUE(same_rule(list[0], probes[0]));
  EXPECT_TRUE(same_rule(list[probes.size()], allow[0]));
  EXPECT_TRUE(same_rule(list.back(), remembered[0]));
}

TEST(RememberRule, AddsOnlyNewRules) {
  std::vector<AllowRule> list;
  EXPECT_TRUE(remember_rule(list, {{"npm", "test"}, true}));
  EXPECT_FALSE(remember_rule(list, {{"npm", "test"}, true}));
  EXPECT_TRUE(remember_rule(list, {{"npm", "test"}, false}));
  EXPECT_EQ(list.size(), 2u);
}

TEST(KillCommandPids, Sh) {
  const std::pair<const char*, Pids> cases[] = {
      {"kill 1234", std::vector<uint32_t>{1234}},
      {"kill -9 1234 5678", std::vector<uint32_t>{1234, 5678}},
      {"kill -s TERM 42", std::vector<uint32_t>{42}},
      {"kill -- 42", std::vector<uint32_t>{42}},
      {"KILL +42", std::vector<uint32_t>{42}},
      {"kill 4294967295", std::vector<uint32_t>{4294967295u}},
      {"kill 4294967296", std::nullopt},
      {"kill 1", std::nullopt},
      {"kill 0", std::nullopt},
      {"kill 42 -9", std::nullopt},
      {"kill -9", std::nullopt},
      {"kill %1", std::nullopt},
      {"kill -s", std::nullopt},
      {"kill - 42", std::nullopt},
      {"kill -9 42; rm x", std::nullopt},
      {"pkill 42", std::nullopt},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(kill_command_pids(text, Shell::Sh), want) << text;
}

TEST(KillCommandPids, Windows) {
  const std::tuple<const char*, Shell, Pids> cases[] = {
      {"Stop-Process -Id 10,11 -Force", Shell::PowerShell, std::vector<uint32_t>{10, 11}},
      {"Stop-Process -Id:12", Shell::PowerShell, std::vector<uint32_t>{12}},
      {"spps 13", Shell::PowerShell, std::vector<uint32_t>{13}},
      {"Stop-Process -Name x", Shell::PowerShell, std::nullopt},
      {"Stop-Process -Id", Shell::PowerShell, std::nullopt},
      {"Stop-Process -Id 10,,11", Shell::PowerShell, std::nullopt},
      {"taskkill /F /PID 99 /T", Shell::Cmd, std::vector<uint32_t>{99}},
      {"taskkill.exe /pid 5,6", Shell::Cmd, std::vector<uint32_t>{5, 6}},
      {"taskkill /IM x.exe", Shell::Cmd, std::nullopt},
      {"taskkill /pid", Shell::Cmd, std::nullopt},
      {"taskkill", Shell::Cmd, std::nullopt},
  };
  for (const auto& [text, shell, want] : cases)
    EXPECT_EQ(kill_command_pids(text, shell), want) << text;
}

TEST(ModeWarnings, OnlyCmdHasOne) {
  EXPECT_TRUE(mode_warnings(Shell::Sh).empty());
  EXPECT_TRUE(mode_warnings(Shell::PowerShell).empty());
  ASSERT_EQ(mode_warnings(Shell::Cmd).size(), 1u);
  EXPECT_EQ(mode_warnings(Shell::Cmd)[0],
            "이 컴퓨터(Windows cmd)에서는 허용 목록이 동작하지 않아, 권한을 올려도 명령마다 계속 "
            "묻습니다");
}

}  // namespace
}  // namespace remote
