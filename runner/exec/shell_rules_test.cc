/*
 * Checks the rules for starting a shell command, mostly by comparing tables of inputs with
 * expected values, without starting a process. Windows forms can be tested on this host because
 * the shell kind and path style are plain arguments, and the executable look-up is a function the
 * test supplies. The default shell is the exception: it depends on the real PATH, so its test
 * builds folders with executable files and swaps the variable.
 */
#include "runner/exec/shell_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

using test_support::ScopedEnv;
using testing_support::TempDir;

// Answers look-ups from a fixed table. The map is captured by value, so the returned function does
// not depend on the caller's map; a name missing from it gives nullopt, like a program that is not
// installed.
ExeFinder finder(std::map<std::string, std::string> found) {
  return [found](std::string_view name) -> std::optional<std::string> {
    const auto it = found.find(std::string(name));
    if (it == found.end()) return std::nullopt;
    return it->second;
  };
}

// The Sh row offers pwsh and still expects /bin/sh. The PowerShell rows walk the preference: both
// found gives pwsh, one found gives powershell's path, none gives the bare name, which
// start_process later refuses because it has no slash.
TEST(ShellProgram, ProgramAndArgumentsByKind) {
  const std::string ps_script = std::string(kPowerShellUtf8Prefix) + "Get-Date";
  const struct {
    remote::Shell kind;
    std::map<std::string, std::string> found;
    std::string command;
    ShellProgram want;
  } cases[] = {
      {remote::Shell::Sh,
       {{"pwsh", "/x/pwsh"}},
       "echo a && echo b",
       {"/bin/sh", {"-c", "echo a && echo b"}}},
      {remote::Shell::PowerShell,
       {{"pwsh", "/p/pwsh"}, {"powershell", "/q/powershell"}},
       "Get-Date",
       {"/p/pwsh", {"-NoProfile", "-NonInteractive", "-Command", ps_script}}},
      {remote::Shell::PowerShell,
       {{"powershell", "/q/powershell"}},
       "Get-Date",
       {"/q/powershell", {"-NoProfile", "-NonInteractive", "-Command", ps_script}}},
      {remote::Shell::PowerShell,
       {},
       "Get-Date",
       {"powershell", {"-NoProfile", "-NonInteractive", "-Command", ps_script}}},
      {remote::Shell::Cmd,
       {{"cmd", "C:\\Windows\\system32\\cmd.exe"}},
       "echo a & echo b",
       {"C:\\Windows\\system32\\cmd.exe", {"/D", "/S", "/C", "echo a & echo b"}}},
      {remote::Shell::Cmd, {}, "dir", {"cmd", {"/D", "/S", "/C", "dir"}}},
  };
  for (const auto& c : cases) {
    const ShellProgram got = shell_program(c.kind, c.command, finder(c.found));
    EXPECT_EQ(got.program, c.want.program) << c.command;
    EXPECT_EQ(got.args, c.want.args) << c.command;
  }
  // The two assignments are 56 and 46 bytes. The closing "; " matters because the command is
  // appended directly after the prefix.
  EXPECT_EQ(kPowerShellUtf8Prefix.size(), 102u);
  EXPECT_TRUE(kPowerShellUtf8Prefix.ends_with("UTF8; "));
}

TEST(WindowsCommandLine, QuotesAsTheArgumentSplitterExpects) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"cmd", "/D", "/S", "/C", "echo a & echo b"}, R"(cmd /D /S /C "echo a & echo b")"},
      {{"a", ""}, R"(a "")"},
      {{"tab\there"}, "\"tab\there\""},
      {{R"(say "hi")"}, R"("say \"hi\"")"},
      {{R"(a"b)"}, R"(a\"b)"},
      {{R"(a\"b)"}, R"(a\\\"b)"},
      {{R"(C:\dir\sub)"}, R"(C:\dir\sub)"},
      {{R"(C:\my dir\)"}, R"("C:\my dir\\")"},
      {{R"(C:\dir\)"}, R"(C:\dir\)"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.args), c.line) << c.line;
}

// An empty entry counts as relative, since it can mean the current folder. On Windows C:bin and
// \rooted go too, because they depend on the current folder or drive, and a quoted folder may hold
// a semicolon without being split. When nothing is left the result is an empty string, not
// nullopt.
TEST(CleanPathValue, KeepsAbsoluteFoldersOnly) {
  const struct {
    PathStyle style;
    std::string value;
    std::optional<std::string> want;
  } cases[] = {
      {PathStyle::Windows, R"(C:\bin;;.\tools;"C:\Program Files;x")",
       R"(C:\bin;"C:\Program Files;x")"},
      {PathStyle::Windows, R"(C:bin;\rooted;\\server\share\bin;D:/x)",
       R"(\\server\share\bin;D:/x)"},
      {PathStyle::Windows, "", ""},
      {PathStyle::Posix, "/usr/bin::bin:./x:/opt/a b:", "/usr/bin:/opt/a b"},
      {PathStyle::Posix, ".:..", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_path_value(c.value, c.style), c.want) << c.value;
}

// The comparison covers order as well: kept variables stay in place, and the marker and ORVO_OUT
// come last. "Path" keeps its spelling while its value is cleaned, and the marker's name must
// match as a whole, so the one with a trailing X stays.
TEST(CleanChildEnv, DropsSecretsCleansPathAndAddsMarkers) {
  const EnvPairs base = {
      {"HOME", "/home/u"},
      {"ORVO_CONFIG_DIR", "/secret/place"},
      {"GITHUB_TOKEN", "ghp_x"},
      {"Path", "/usr/bin:rel:/bin"},
      {"nodefaultcurrentdirectoryinexepath", "0"},
      {"NoDefaultCurrentDirectoryInExePathX", "y"},
      {"LANG", "ko_KR.UTF-8"},
      {"ORVO_OUT", "/stale"},
  };
  const EnvPairs want = {
      {"HOME", "/home/u"},
      {"Path", "/usr/bin:/bin"},
      {"NoDefaultCurrentDirectoryInExePathX", "y"},
      {"LANG", "ko_KR.UTF-8"},
      {"NoDefaultCurrentDirectoryInExePath", "1"},
      {"ORVO_OUT", "C:/run/out"},
  };
  EXPECT_EQ(clean_child_env(base, "C:\\run\\out", PathStyle::Posix), want);
}

TEST(CleanChildEnv, WindowsPathStyle) {
  const EnvPairs got = clean_child_env({{"PATH", R"(C:\bin;;.\tools;"C:\Program Files;x")"}}, "/o",
                                       PathStyle::Windows);
  // PATH, the marker and ORVO_OUT.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].second, R"(C:\bin;"C:\Program Files;x")");
}

TEST(StartFailureMessage, ShortAndLongFolders) {
  const std::string e = "No such file or directory (os error 2)";
  const std::string base = "명령을 시작하지 못했습니다: " + e;
  // Lengths count characters, not bytes.
  std::string folder247 = "C:/";
  // 3 + 244 = 247 characters, but 3 + 244 * 3 = 735 bytes, so a count of bytes would add the
  // explanation too early.
  for (int i = 0; i < 244; ++i) folder247 += "가";
  const std::string folder248 = folder247 + "a";
  EXPECT_EQ(start_failure_message(e, "/tmp/none", false), base);
  EXPECT_EQ(start_failure_message(e, folder247, true), base);
  const std::string long_message = start_failure_message(e, folder248, true);
  EXPECT_TRUE(long_message.starts_with(base + ". 작업 폴더 경로가 Windows 가")) << long_message;
  EXPECT_TRUE(long_message.ends_with("(파일 읽기·쓰기 도구는 됩니다)")) << long_message;
  EXPECT_EQ(start_failure_message(e, folder248, false), base);
}

// Either program name is enough for PowerShell. A pwsh inside a folder named WindowsApps does not
// count, and the folder "empty" is never created, so both of these fall back to Sh.
TEST(DefaultShell, DefaultShellIsPowerShellOnlyWhenInstalled) {
  TempDir t;
  for (const char* name : {"one/powershell", "two/pwsh", "WindowsApps/pwsh"}) {
    std::filesystem::permissions(t.write(name, ""), std::filesystem::perms(0755));
  }
  const std::pair<std::string, remote::Shell> cases[] = {
      {t.file("one"), remote::Shell::PowerShell},
      {t.file("two"), remote::Shell::PowerShell},
      {t.file("empty"), remote::Shell::Sh},
      {t.file("WindowsApps"), remote::Shell::Sh},
  };
  for (const auto& [path, shell] : cases) {
    ScopedEnv env({{"PATH", path}});
    EXPECT_EQ(default_shell(), shell) << path;
  }
}

}  // namespace
}  // namespace orvo::os
