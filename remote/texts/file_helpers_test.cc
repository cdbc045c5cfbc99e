/*
 * Pins down the answers of the small text helpers and the runner queries, with tables where there
 * are many inputs and single checks elsewhere. Many rows sit on both sides of a boundary: an
 * accepted signature beside one cut a byte short, or a known word beside the same word in another
 * case. The runner checks fill a RunnerInfo by hand and query it, so no runner or shell is
 * started.
 */
#include "remote/texts/file_helpers.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "remote/wire/records.h"
#include "remote/wire/runner_info.h"

namespace remote {
namespace {

using namespace std::string_literals;

// The s suffix gives each literal its full length; built from a plain char pointer, a RIFF row
// would end at its first \0, right after \x10. The shortest WebP row has 12 bytes: RIFF, four size
// bytes, WEBP. One letter less is refused.
TEST(IsImageOrPdf, Signatures) {
  const struct {
    std::string bytes;
    bool media;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n rest"s, true},
      {"\x89PNG\r\n\x1a"s, false},
      {"\xff\xd8\xff"s, true},
      {"\xff\xd8"s, false},
      {"GIF87a"s, true},
      {"GIF89a..."s, true},
      {"GIF88a"s, false},
      {"RIFF\x10\0\0\0WEBPVP8 "s, true},
      {"RIFF\x10\0\0\0WEBP"s, true},
      {"RIFF\x10\0\0\0WAVEfmt "s, false},
      {"RIFF\x10\0\0\0WEB"s, false},
      {"%PDF-1.7"s, true},
      {"%PDF"s, false},
      {""s, false},
      {"BM\x36\0"s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_image_or_pdf(c.bytes), c.media) << c.bytes;
}

// The ending must close the name: x.yml.bak and dir.yml/readme are refused although .yml occurs
// inside them. Letter case does not matter, as Settings.JSON shows.
TEST(IsConfigFileName, Cases) {
  const struct {
    const char* name;
    bool config;
  } cases[] = {
      {"C:\\app\\Settings.JSON", true},
      {"a/b/app.yaml", true},
      {".yml", true},
      {"pom.xml", true},
      {"x.properties", true},
      {"my.cnf.conf", true},
      {"config", false},
      {"x.yml.bak", false},
      {"x.jsonc", false},
      {"dir.yml/readme", false},
      {"a\\b.toml\\c.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_config_file_name(c.name), c.config) << c.name;
}

// The system word must match exactly, so Windows with a capital gives no hint. mvn on windows gets
// a search command where git gets a package id.
TEST(InstallHint, Cases) {
  const struct {
    const char* tool;
    const char* os;
    std::optional<std::string> hint;
  } cases[] = {
      {"python3", "linux", "sudo apt-get install -y python3 (Debian·Ubuntu)"},
      {"npm", "linux", "sudo apt-get install -y nodejs npm (Debian·Ubuntu)"},
      {"awk", "linux", "sudo apt-get install -y coreutils grep sed gawk findutils diffutils"},
      {"grep", "macos", "macOS 에 기본으로 있는 grep 을 씁니다(PATH 확인)"},
      {"rg", "macos", "brew install ripgrep"},
      {"java", "macos", "brew install openjdk"},
      {"git", "windows", "winget install --id Git.Git -e"},
      {"sed", "windows",
       "Git for Windows 를 설치하면 bash 와 함께 들어옵니다(winget install --id Git.Git -e)"},
      {"mvn", "windows", "winget search mvn 로 찾은 공식 배포본을 설치합니다"},
      {"curl", "linux", std::nullopt},
      {"git", "Windows", std::nullopt},
      {"git", "freebsd", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(install_hint(c.tool, c.os), c.hint) << c.tool << " on " << c.os;
}

// The same text gives an empty name with code 127 and none with code 1, so a caller has to test
// for a value before reading the name. An unclosed quote, as in 'open, yields no name.
TEST(MissingCommandName, Cases) {
  const struct {
    std::optional<int> exit_code;
    const char* output;
    std::optional<std::string> name;
  } cases[] = {
      {1, "bash: foo: command not found", "foo"},
      {127, "sh: 1: foo: not found\n", "foo"},
      {1, "ok\r\ncommand not found: bar\r\n", "bar"},
      {1,
       "foo : The term 'foo' is not recognized as a name of a cmdlet, function, script file, or "
       "operable program.",
       "foo"},
      {1, "'foo' is not recognized as an internal or external command,", "foo"},
      // A name with a space is not a name; the later lines are still read.
      {1, "x: my tool: not found\n  bash: qq: command not found  ", "qq"},
      {1, "The term 'open", std::nullopt},
      {127, "nothing useful", ""},
      {1, "nothing useful", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(missing_command_name(c.exit_code, c.output), c.name) << c.output;
}

TEST(BrowserActionMutates, Words) {
  for (const char* word : {"key", "type", "click", "select", "click_xy"}) {
    // Built anew for each word, because the object is moved into its Value below.
    json::Object o;
    o.put("action", word);
    EXPECT_TRUE(browser_action_mutates(json::Value(std::move(o)))) << word;
  }
  for (const char* word : {"open", "snapshot", "text", "screenshot", "back", "close", "CLICK"}) {
    json::Object o;
    o.put("action", word);
    EXPECT_FALSE(browser_action_mutates(json::Value(std::move(o)))) << word;
  }
  // An action that is not a string, or a value that is not an object, answers false instead of
  // failing.
  json::Object numeric;
  numeric.put("action", 1);
  EXPECT_FALSE(browser_action_mutates(json::Value(std::move(numeric))));
  EXPECT_FALSE(browser_action_mutates(json::Value("click")));
}

TEST(RunnerInfoTests, ToolsAndOps) {
  wire::RunnerInfo info;
  info.tools = {{"git", true, "2.39"},
                {"jq", false, std::nullopt},
                {"diff", false, std::nullopt},
                {"mvn", false, std::nullopt},
                {"rg", true, std::nullopt}};
  // Only probed names that were not found, in the fixed order; unprobed names
  // (python3, ...) and other tools (mvn) are not reported.
  EXPECT_EQ(missing_tools(info), (std::vector<std::string>{"jq", "diff"}));
  EXPECT_TRUE(tool_found(info, "git"));
  EXPECT_FALSE(tool_found(info, "jq"));
  // python3 has no entry at all. That reads as not found here, while missing_tools above leaves it
  // out.
  EXPECT_FALSE(tool_found(info, "python3"));

  info.ops = {"append", "snapshot"};
  EXPECT_TRUE(runner_supports_op(info, "snapshot"));
  EXPECT_FALSE(runner_supports_op(info, "upload"));
  // snap is just the start of an announced word; the whole word has to match.
  EXPECT_FALSE(runner_supports_op(info, "snap"));
}

TEST(RuleText, PrefixAndExact) {
  EXPECT_EQ(rule_text({{"npm", "test"}, true}), "npm test …");
  EXPECT_EQ(rule_text({{"npm", "test"}, false}), "npm test");
  EXPECT_EQ(rule_text({{"echo", ""}, false}), "echo ");
}

}  // namespace
}  // namespace remote
