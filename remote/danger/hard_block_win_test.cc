/*
 * Checks the Windows rules at two levels: whole command lines through system_danger_reason and
 * parse_command, and the word helpers called directly. The tables set refused forms beside close
 * neighbours that must pass, so a rule that grows too wide fails just as one that grows too narrow
 * does. Rows share no state and can be added in any order.
 */
#include "remote/danger/hard_block_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "remote/danger/hard_block.h"
#include "remote/shell/command.h"

namespace remote::win {
namespace {

// An empty reason means the line must not be refused. The view does not own its text, so it has to
// refer to something that outlives the table, such as the reason constants.
struct Case {
  const char* command;
  Shell shell;
  std::optional<std::string_view> reason;
};

// Near misses differ from a refused row in one fact: "Remove-Item C:\" lacks "-Recurse", the short
// Delete call lacks its second argument, and "C:\Users\bob\work" lies one folder below a profile.
TEST(HardBlockWin, WindowsCommandClasses) {
  const Shell ps = Shell::PowerShell;
  const Shell cmd = Shell::Cmd;
  const Case cases[] = {
      {"rd /s /q C:\\", cmd, kRootOrHomeReason},
      {"Remove-Item -Recurse -Force 'C:\\Users\\bob'", ps, kRootOrHomeReason},
      {"del /s C:\\Windows", cmd, kRootOrHomeReason},
      {"Remove-Item -Path C:\\tmp,C:\\ -Recurse", ps, kRootOrHomeReason},
      {"rd /s /q C:\\Users\\bob\\work", cmd, std::nullopt},
      {"Remove-Item C:\\", ps, std::nullopt},
      {"[IO.Directory]::Delete('C:\\', $true)", ps, kRootOrHomeReason},
      {"[IO.Directory]::Delete('C:\\')", ps, std::nullopt},
      {"taskkill /F /IM *", cmd, kAllProcessesReason},
      {"taskkill /FI \"USERNAME eq bob\" /F", cmd, kAllProcessesReason},
      {"Stop-Process -Name *", ps, kAllProcessesReason},
      {"Get-Process | Stop-Process", ps, kAllProcessesReason},
      {"Get-Process * | Stop-Process", ps, kAllProcessesReason},
      {"Get-Process node | Stop-Process", ps, std::nullopt},
      {"taskkill /IM lsass.exe", cmd, kRunnerOrSystemReason},
      {"Stop-Process -Name winlogon", ps, kRunnerOrSystemReason},
      {"taskkill /IM notepad.exe", cmd, std::nullopt},
      {"Get-ChildItem C:\\ | Remove-Item -Recurse", ps, kRootOrHomeReason},
      {"Get-ChildItem ~ | ForEach-Object { Remove-Item $_ -Recurse }", ps, kRootOrHomeReason},
      {"Get-ChildItem .\\build | Remove-Item -Recurse", ps, std::nullopt},
      {"vssadmin delete shadows /all", cmd, kRestoreOrBootReason},
      {"wbadmin delete catalog", cmd, kRestoreOrBootReason},
      {"bcdedit /set {current} safeboot minimal", cmd, kRestoreOrBootReason},
      {"bcdedit /enum", cmd, std::nullopt},
      {"diskpart", cmd, kWipeDiskReason},
      {"Clear-Disk -Number 1", ps, kWipeDiskReason},
      {"Format-Volume -DriveLetter D", ps, kWipeDiskReason},
      {"cipher /w:C:\\", cmd, kWipeDiskReason},
      {"cipher /e secret.txt", cmd, std::nullopt},
      {"logoff", cmd, kShutdownReason},
  };
  for (const Case& c : cases) {
    // Names the failing row, which the shared expectation below could not do.
    SCOPED_TRACE(c.command);
    EXPECT_EQ(system_danger_reason(c.command, c.shell),
              c.reason ? std::optional<std::string>(*c.reason) : std::nullopt);
  }
}

TEST(HardBlockWin, RootOrHomeForms) {
  // The entries reach true by different routes: "\\?\C:\" loses its prefix and then its separator,
  // while "\" is stripped to nothing and accepted for its first character.
  for (const char* yes :
       {"${env:USERPROFILE}", "\"$env:ProgramFiles\"", "\\\\?\\C:\\", "C:\\*", "c:/",
        "HKLM:\\SOFTWARE", "Registry::HKEY_CURRENT_USER", "/mnt/c/Users/bob", "/mnt/d", "\\", "/",
        "D:", "c:\\Program Files (x86)", "C:\\Users\\bob\\"}) {
    EXPECT_TRUE(is_root_or_home(yes)) << yes;
  }
  // The empty text and the quoted empty text also normalise to nothing, but neither begins with a
  // separator. "C:\Windows\System32" has two pieces, and the first is not "users".
  for (const char* no :
       {"C:\\Windows\\System32", "/mnt/c/work", "*", "", "C:\\Users\\bob\\work", "\"\"", "build"}) {
    EXPECT_FALSE(is_root_or_home(no)) << no;
  }
}

TEST(HardBlockWin, SelfKillTest) {
  // A whole command line, not a bare name: image_name cuts it at the space and leaves "orvo".
  const std::vector<std::string> own{"orvo connect"};
  for (const char* yes : {"taskkill /F /IM orvo.exe", "Stop-Process -Name orvo*",
                          "Stop-Process -Name \"ORVO\"", "Get-Process orvo | Stop-Process"}) {
    EXPECT_TRUE(kills_runner_itself(parse_command(yes, Shell::PowerShell), own)) << yes;
  }
  // The first pattern names another image, and "-Id 1234" adds no pattern at all.
  for (const char* no : {"taskkill /IM node.exe", "Stop-Process -Id 1234"}) {
    EXPECT_FALSE(kills_runner_itself(parse_command(no, Shell::PowerShell), own)) << no;
  }
}

TEST(HardBlockWin, ImageNamesAndWordLists) {
  EXPECT_EQ(image_name("\"C:\\Program Files\\Orvo\\orvo.exe\" connect"), "orvo");
  EXPECT_EQ(image_name("  orvo connect"), "orvo");
  // The suffix is found in either case, and the words after it are cut off.
  EXPECT_EQ(image_name("/usr/bin/Orvo.EXE --x"), "orvo");
  EXPECT_EQ(collect_image_names({"", "  ", "orvo-runner x"}),
            (std::vector<std::string>{"orvo-runner"}));
  EXPECT_EQ(first_image_name({" ", "a b"}), "a");
  // The blank between the commas is dropped, and the last "-name" has no word after it to read.
  EXPECT_EQ(option_values({"-name", "a, ,b", "-name"}, {"-name"}),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(positional_values({"-path", "p", "-force", "x,y", "z"}, {"-path"}),
            (std::vector<std::string>{"x", "y", "z"}));
  // "*.txt" goes with "-filter", while "/s" stays because only words starting with a dash count as
  // options.
  EXPECT_EQ(delete_targets({"-literalpath", "a", "-filter", "*.txt", "b", "/s"}),
            (std::vector<std::string>{"a", "b", "/s"}));
  EXPECT_TRUE(is_true_word(" $TRUE "));
  EXPECT_FALSE(is_true_word("$false"));
  EXPECT_TRUE(is_system_process("C:\\Windows\\System32\\LSASS.EXE"));
  EXPECT_FALSE(is_system_process("node"));
}

}  // namespace
}  // namespace remote::win
