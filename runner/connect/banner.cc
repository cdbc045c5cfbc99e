#include "runner/connect/banner.h"

#include "remote/wire/mode.h"
#include "runner/connect/link.h"
#include "runner/exec/state.h"

namespace orvo::connect {

namespace wire = remote::wire;

namespace {

constexpr size_t kShortCommit = 7;

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::string git_line(const wire::GitInfo& git) {
  std::string line = "  git: " + git.branch.value_or("(branch 없음)") + " ";
  if (git.commit) line += git.commit->substr(0, kShortCommit);
  if (git.dirty) line += " (바뀐 파일 있음)";
  return line;
}

}  // namespace

std::string_view shell_display_name(remote::Shell shell) {
  switch (shell) {
    case remote::Shell::Sh:
      return "sh";
    case remote::Shell::PowerShell:
      return "powershell";
    case remote::Shell::Cmd:
      return "cmd";
  }
  return "sh";
}

std::vector<std::string> collect_missing_tools(const std::vector<wire::ToolCheck>& tools) {
  std::vector<std::string> missing;
  for (const wire::ToolCheck& t : tools)
    if (!t.found) missing.push_back(t.name);
  return missing;
}

std::string print_banner(RunnerLink& link, std::string_view user) {
  const wire::RunnerInfo& info = link.state->info;
  const remote::Mode mode = exec::current_mode(*link.state);
  std::vector<std::string> lines;
  lines.push_back("로컬로 연결했습니다: " + info.host + " · " + info.folder + " (" + info.os +
                  ", " + std::string(shell_display_name(info.shell)) + ")");
  lines.push_back("  서버 " + link.client->server + " · 사용자 " + std::string(user));
  lines.push_back("  실행 권한: " + std::string(remote::mode_korean_name(mode)));
  if (info.git) lines.push_back(git_line(*info.git));
  if (auto missing = collect_missing_tools(info.tools); !missing.empty()) {
    lines.push_back("  이 컴퓨터에 없는 도구: " + join(missing, ", "));
  }
  if (mode == remote::Mode::Auto) {
    lines.push_back(
        "  주의: 전체 자동 실행은 명령을 묻지 않고 이 컴퓨터에서 돌립니다(설치·시스템 변경 "
        "명령도). 서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 "
        "있습니다.");
  }
  lines.push_back(
      "이 폴더는 같은 계정의 데스크톱 앱·IDE 패널의 작업 환경에서 선택합니다(웹 브라우저는 서버 "
      "내 가상 실행 환경만 씁니다). 터미널에서 바로 대화하려면 이 폴더에서 `orvo` 를 "
      "실행하십시오. 종료하려면 Ctrl-C 를 누르십시오.");
  return join(lines, "\n");
}

}  // namespace orvo::connect
