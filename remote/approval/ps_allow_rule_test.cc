#include "remote/approval/ps_allow_rule.h"

#include <gtest/gtest.h>

namespace remote::ps {
namespace {

TEST(CheckAllowCommand, GivesTheWords) {
  using W = std::vector<std::string>;
  const std::pair<const char*, W> cases[] = {
      {"Get-ChildItem -Recurse src", {"Get-ChildItem", "-Recurse", "src"}},
      {"gci src", {"gci", "src"}},
      {"sort x", {"sort", "x"}},
      {"git status", {"git", "status"}},
      {"curl.exe x", {"curl.exe", "x"}},
      {"  Get-Date  x ", {"Get-Date", "", "x"}},
  };
  for (const auto& [text, want] : cases) {
    const auto got = check_allow_command(text);
    ASSERT_TRUE(got) << text << ": " << got.error();
    EXPECT_EQ(*got, want) << text;
  }
}

TEST(CheckAllowCommand, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"   ", "빈 명령"},
      {"rm x", "읽기 전용이 아닌 PowerShell 명령"},
      {"Remove-Item x", "읽기 전용이 아닌 PowerShell 명령"},
      {"curl x", "읽기 전용이 아닌 PowerShell 명령"},
      {"Get-Content $env:x", "단순 명령에 쓰지 않는 글자 `$`"},
      {"Get-Date; ls", "단순 명령에 쓰지 않는 글자 `;`"},
      {"Get-Content ~/x", "단순 명령에 쓰지 않는 글자 `~`"},
      {"Get-Content 파일", "단순 명령에 쓰지 않는 글자 `파`"},
      {".\\build.ps1", "경로로 부르는 명령"},
      {"\\tools\\x", "경로로 부르는 명령"},
      {"/bin/x", "경로로 부르는 명령"},
      {"C:\\x.exe", "경로로 부르는 명령"},
      {"build.ps1", "스크립트 파일"},
      {"run.CMD", "스크립트 파일"},
      {"Set-Location ..", "폴더 밖 경로"},
      {"Get-Content C:\\x", "폴더 밖 경로"},
  };
  for (const auto& [text, want] : cases) {
    const auto got = check_allow_command(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error(), want) << text;
  }
}

}  // namespace
}  // namespace remote::ps
