/*
 * Pins the JSON text, the default values and the name lookups that runner_info.h offers. The
 * expected values are written out as literals instead of being taken from the constants, so a
 * change to the version, the protocol or either name list fails here until the test is changed
 * with it. No test needs a server, a folder or the environment.
 */
#include "remote/wire/runner_info.h"

#include <gtest/gtest.h>

namespace remote::wire {
namespace {

// Keeps the order in which the object yields its members, so a comparison checks the order as well
// as the names.
std::vector<std::string> member_names(const json::Value& v) {
  std::vector<std::string> out;
  for (const json::Member& m : v.as_object()) out.push_back(m.name);
  return out;
}

TEST(RunnerInfo, FixedValuesOfThisBuild) {
  const RunnerInfo info;
  EXPECT_EQ(info.os, "linux");
  EXPECT_EQ(info.shell, Shell::Sh);
  EXPECT_EQ(info.version, "0.9.8");
  EXPECT_EQ(info.protocol, 2u);
  EXPECT_EQ(info.client, "terminal");
  EXPECT_EQ(info.ops, (std::vector<std::string>{"write", "append", "auto_all", "perm_rules", "bg",
                                                "files2", "media", "dotscan", "fetch", "snapshot",
                                                "snappatch", "undo", "upload", "upload_plan"}));
  const std::vector<std::string_view> tools(probed_tools().begin(), probed_tools().end());
  EXPECT_EQ(tools, (std::vector<std::string_view>{"git", "python3", "jq", "rg", "grep", "sed",
                                                  "awk", "find", "diff", "java", "mvn", "gradle",
                                                  "node", "npm"}));
}

// One info is written twice: first with the optional facts empty, then with git, svn and another
// shell filled in.
TEST(RunnerInfo, WrittenWithOmissions) {
  RunnerInfo info;
  info.host = " my box ";
  info.arch = "x86_64";
  info.folder = "/work/p";
  info.tools = {{"git", true, std::nullopt}, {"jq", false, std::nullopt}};
  info.ops = {"write"};
  // Members come out sorted by name, not in the order they were put: host is put first, yet arch
  // leads. An empty git is written as null, while the svn keys are missing.
  EXPECT_EQ(json::to_compact_text(runner_info_to_value(info)),
            R"({"arch":"x86_64","client":"terminal","folder":"/work/p","git":null,)"
            R"("host":" my box ","ops":["write"],"os":"linux","protocol":2,"shell":"sh",)"
            R"("tools":[{"found":true,"name":"git","version":null},)"
            R"({"found":false,"name":"jq","version":null}],"version":"0.9.8"})");

  // The values follow the field order of GitInfo: branch, commit, dirty, origin, root.
  info.git = GitInfo{std::nullopt, "abc", true, std::nullopt, std::nullopt};
  info.svn = "https://svn/x";
  info.svn_root = "https://svn";
  info.svn_uuid = "u-1";
  info.shell = Shell::PowerShell;
  const json::Value v = runner_info_to_value(info);
  EXPECT_EQ(member_names(v), (std::vector<std::string>{
                                 "arch", "client", "folder", "git", "host", "ops", "os", "protocol",
                                 "shell", "svn", "svn_root", "svn_uuid", "tools", "version"}));
  EXPECT_EQ(json::to_compact_text(*v.find("git")),
            R"({"branch":null,"commit":"abc","dirty":true})");
  EXPECT_EQ(*v.find("shell"), json::Value("power_shell"));

  GitInfo full{"main", "abc", false, "github.com/a/b", "r00t"};
  EXPECT_EQ(json::to_compact_text(git_info_to_value(full)),
            R"({"branch":"main","commit":"abc","dirty":false,"origin":"github.com/a/b",)"
            R"("root":"r00t"})");
  EXPECT_EQ(shell_value(Shell::Cmd), "cmd");
}

TEST(RunnerHost, BlankLabelGivesTheComputerName) {
  EXPECT_EQ(runner_host(" my box ", "pc"), " my box ");
  EXPECT_EQ(runner_host("", "pc"), "pc");
  EXPECT_EQ(runner_host(" \t\n", "pc"), "pc");
  // These three bytes are one non-ASCII white space character, so trimming has to work on
  // characters, not on ASCII spaces alone.
  EXPECT_EQ(runner_host("\xe3\x80\x80", "pc"), "pc");  // ideographic space
}

TEST(PositionOfName, ExactOrComposedHangul) {
  const std::string composed = "\xed\x95\x9c";                            // 한 as one syllable
  const std::string decomposed = "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab";  // ᄒ ᅡ ᆫ
  // The composed syllable stands at 1 and 3, so the expected 1 below also shows that the first
  // match wins. "trunk" and "Trunk" differ only in case and must stay apart.
  const std::vector<std::string> entries = {"trunk", composed, "Trunk", composed};
  EXPECT_EQ(position_of_name(entries, "Trunk"), 2u);
  EXPECT_EQ(position_of_name(entries, "trunk"), 0u);
  EXPECT_EQ(position_of_name(entries, "TRUNK"), std::nullopt);
  // The nine bytes of three jamo compose to the three-byte syllable, which equals the entry at 1.
  EXPECT_EQ(position_of_name(entries, decomposed), 1u);
  // Only the name is composed, never the entries.
  const std::vector<std::string> decomposed_entries = {decomposed};
  EXPECT_EQ(position_of_name(decomposed_entries, composed), std::nullopt);
  EXPECT_EQ(position_of_name({}, "trunk"), std::nullopt);
}

}  // namespace
}  // namespace remote::wire
