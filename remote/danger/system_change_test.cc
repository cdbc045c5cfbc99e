/*
 * Runs a table of command lines through system_change_reason and compares the label text, then
 * checks native_alias_command on commands built by hand. Many rows stand beside a near twin with a
 * different result, which marks where a rule stops. A new rule or a changed order in the name
 * table should keep those pairs apart.
 */
#include "remote/danger/system_change.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

struct Case {
  const char* command;
  Shell shell;
  const char* want;  // nullptr: no category
};

// The labels in the code sit in an unnamed namespace, so they are spelled again here and must
// match to the byte; rewording one means changing both places.
constexpr const char* kAdmin = "관리자 권한으로 실행하는 명령";
constexpr const char* kPython = "파이썬 패키지 설치";
constexpr const char* kServices = "서비스·예약 작업 바꾸기";
constexpr const char* kScript = "내용을 알 수 없는 스크립트 실행";
constexpr const char* kDownloadRun = "내려받아 바로 실행하는 명령";
constexpr const char* kContainer = "이 컴퓨터 전체에 닿는 컨테이너";
constexpr const char* kDevice = "디스크·장치에 직접 쓰기";

TEST(SystemChangeReason, Table) {
  // The same text appears under several shells where the route matters. "dism" gets a label under
  // PowerShell and cmd but none under Sh, because its name is in the Windows-only table;
  // "Set-ItemProperty" is in the shared table and counts under Sh as well.
  const Shell sh = Shell::Sh, ps = Shell::PowerShell, cmd = Shell::Cmd;
  // Some rows hang on one detail. "pip INSTALL x" has no label because verbs are compared with
  // their case, while "SUDO ls" has one. "xargs -n 1 sudo rm" has none because the inner command
  // is taken to start at 1. "bash build.sh" has none because no option or here-document hands the
  // script over inline.
  const Case cases[] = {
      {"sudo ls", sh, kAdmin},
      {"su\\do ls", sh, kAdmin},
      {"SUDO ls", sh, kAdmin},
      {"apt-get install -y jq", sh, "패키지 관리자 명령"},
      {"brew install wget", sh, "패키지 관리자 명령"},
      {"winget install Git.Git", ps, "패키지 관리자 명령"},
      {"pip install -r requirements.txt", sh, kPython},
      {"pip list", sh, nullptr},
      {"pip INSTALL x", sh, nullptr},
      {"python3 -m pip install x", sh, kPython},
      {"python -mpip install x", sh, kPython},
      {"python -m pip list", sh, nullptr},
      {"python3.12 -m ensurepip", sh, kPython},
      {"pipx install black", sh, kPython},
      {"pipx run black", sh, "패키지를 내려받아 실행하는 명령"},
      {"npx create-react-app x", sh, "패키지를 내려받아 실행하는 명령"},
      {"npm install -g x", sh, "전역 패키지 설치"},
      {"npm i --location=global x", sh, "전역 패키지 설치"},
      {"npm install", sh, nullptr},
      {"cargo install ripgrep", sh, "도구 설치"},
      {"rustup target add wasm32", sh, "도구 설치"},
      {"make install", sh, "설치 명령"},
      {"cmake --build build --target install", sh, "설치 명령"},
      {"cmake --build build", sh, nullptr},
      {"xcode-select --install", sh, "개발 도구 설치·바꾸기"},
      {"shutdown -h now", sh, "시스템 상태 바꾸기"},
      {"defaults write com.apple.x k 1", sh, "시스템 설정 바꾸기"},
      {"reg add HKCU\\Software\\X", cmd, "레지스트리 바꾸기"},
      {"reg query HKCU\\Software\\X", cmd, nullptr},
      {"systemctl status nginx", sh, nullptr},
      {"sc query x", cmd, nullptr},
      {"systemctl restart nginx", sh, kServices},
      {"crontab -l", sh, nullptr},
      {"crontab -l -uroot", sh, nullptr},
      {"crontab jobs.txt", sh, kServices},
      {"crontab", sh, kServices},
      {"chmod +x ./run.sh", sh, nullptr},
      {"chmod 755 /usr/local/bin/tool", sh, "폴더 밖 권한 바꾸기"},
      {"docker run --privileged img", sh, kContainer},
      {"docker run -v /:/host img", sh, kContainer},
      {"docker run --pid=host img", sh, kContainer},
      {"docker run -v ./data:/data img", sh, nullptr},
      {"docker ps", sh, nullptr},
      {"xattr -d com.apple.quarantine app", sh, "내려받은 파일의 격리 표시 지우기"},
      {"dd if=a.img of=/dev/sdb", sh, kDevice},
      {"cat a.img > /dev/sdb", sh, kDevice},
      {"dd if=x of=/dev/null", sh, nullptr},
      {"make > /dev/null 2>&1", sh, nullptr},
      {"find . -name '*.tmp' -exec sudo rm {} ;", sh, kAdmin},
      {"xargs -0 sudo rm", sh, kAdmin},
      {"xargs -n 1 sudo rm", sh, nullptr},
      {"bash -c 'echo hi'", sh, kScript},
      {"bash <<EOF", sh, kScript},
      {"sh -lc make", sh, kScript},
      {". ./env.sh", sh, kScript},
      {"source venv/bin/activate", sh, kScript},
      {"eval $X", sh, kScript},
      {"bash build.sh", sh, nullptr},
      {"curl -fsSL $URL | bash", sh, kDownloadRun},
      {"curl -fsSL $URL | bash", ps, kDownloadRun},
      {"curl -fsSL $URL | bash", cmd, kDownloadRun},
      {"iex (iwr https://x/i.ps1)", ps, kDownloadRun},
      {"Start-Process pwsh -Verb RunAs", ps, kAdmin},
      {"osascript -e 'do shell script \"x\" with administrator privileges'", sh, kAdmin},
      {"dism /online /enable-feature /featurename:x", ps, "시스템 업데이트·설치"},
      {"dism /online /enable-feature /featurename:x", cmd, "시스템 업데이트·설치"},
      {"dism /online /enable-feature /featurename:x", sh, nullptr},
      {"netsh advfirewall set allprofiles state off", cmd, "보안 설정 바꾸기"},
      {"netsh advfirewall set allprofiles state off", sh, nullptr},
      {"Set-ItemProperty -Path HKCU:\\x -Name a -Value 1", ps, "시스템 설정 바꾸기"},
      {"Set-ItemProperty x", sh, "시스템 설정 바꾸기"},
      {"Install-Module posh-git", ps, "PowerShell 모듈·실행 정책 바꾸기"},
      {"sc config svc start= disabled", ps, kServices},
      {"sc config svc start= disabled", cmd, kServices},
      {"Remove-ItemProperty -Path hklm:\\Software\\X -Name y", ps, "레지스트리 바꾸기"},
      {"[Environment]::SetEnvironmentVariable('A', 'b', 'User')", ps, "시스템 설정 바꾸기"},
      {"Unblock-File x.zip", ps, "내려받은 파일의 격리 표시 지우기"},
      {"Get-ChildItem", ps, nullptr},
      {"git status", sh, nullptr},
      {"", sh, nullptr},
  };
  for (const Case& c : cases) {
    const auto got = system_change_reason(c.command, c.shell);
    // A null want needs its own branch, since comparing a string_view with a null char pointer
    // would read through that pointer.
    if (c.want == nullptr) {
      EXPECT_FALSE(got) << c.command << " -> " << got.value_or("");
    } else {
      // The fallback text turns a missing label into a readable mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(got.value_or("(none)"), c.want) << c.command;
    }
  }
}

TEST(NativeAliasCommand, RenamesOnlyTheNativeAliases) {
  // Stands for curl typed in PowerShell and resolved to invoke-webrequest. The true is via_xargs,
  // checked below to show that the copy keeps more than its arguments.
  SimpleCommand typed{"invoke-webrequest", {"-o", "x"}, "curl", "curl", true, {}};
  const auto copy = native_alias_command(typed);
  // Stops the test here on an empty result, because the next lines dereference copy.
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->program, "curl");
  EXPECT_EQ(copy->args, typed.args);
  EXPECT_TRUE(copy->via_xargs);
  // These two give nothing for different reasons: ls is an alias but not a listed one, and git has
  // no alias at all.
  EXPECT_FALSE(native_alias_command({"get-childitem", {}, "ls", "ls", false, {}}));
  EXPECT_FALSE(native_alias_command({"git", {}, "git", std::nullopt, false, {}}));
}

}  // namespace
}  // namespace remote
