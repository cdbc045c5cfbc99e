#include "runner/connect/banner.h"

#include <gtest/gtest.h>

#include "runner/connect/link.h"
#include "runner/exec/test_state.h"

namespace orvo::connect {
namespace {

namespace wire = remote::wire;

const std::string kClosing =
    "이 폴더는 같은 계정의 데스크톱 앱·IDE 패널의 작업 환경에서 선택합니다(웹 브라우저는 서버 "
    "내 가상 실행 환경만 씁니다). 터미널에서 바로 대화하려면 이 폴더에서 `orvo` 를 "
    "실행하십시오. 종료하려면 Ctrl-C 를 누르십시오.";

class Banner : public exec::StateTest {
 protected:
  Banner() {
    link_.client = std::make_shared<client::Client>(
        client::new_client("https://orvo.example.com/", {}, 60).value());
    link_.state = state_;
    state_->info.host = "desk";
    state_->info.folder = "/src/app";
  }
  RunnerLink link_;
};

TEST_F(Banner, GitMissingToolsAndTheAutoWarning) {
  state_->info.git = wire::GitInfo{std::nullopt, "0123456789abcdef", true, std::nullopt, "r"};
  state_->info.tools = {{"git", true, std::nullopt},
                        {"jq", false, std::nullopt},
                        {"grep", true, std::nullopt},
                        {"rg", false, std::nullopt}};
  EXPECT_EQ(print_banner(link_, "kim"),
            "로컬로 연결했습니다: desk · /src/app (linux, sh)\n"
            "  서버 https://orvo.example.com · 사용자 kim\n"
            "  실행 권한: 전체 자동 실행\n"
            "  git: (branch 없음) 0123456 (바뀐 파일 있음)\n"
            "  이 컴퓨터에 없는 도구: jq, rg\n"
            "  주의: 전체 자동 실행은 명령을 묻지 않고 이 컴퓨터에서 돌립니다(설치·시스템 변경 "
            "명령도). 서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 "
            "있습니다.\n" +
                kClosing);
}

TEST_F(Banner, OptionalLinesStayOut) {
  struct Case {
    remote::Mode mode;
    std::optional<wire::GitInfo> git;
    std::string middle;
  } cases[] = {
      {remote::Mode::Ask, std::nullopt, "  실행 권한: 실행 전 승인\n"},
      {remote::Mode::ReadOnly, wire::GitInfo{"main", std::nullopt, false, {}, {}},
       "  실행 권한: 읽기 전용\n  git: main \n"},
      {remote::Mode::Allowlist, wire::GitInfo{"dev", "abc", false, {}, {}},
       "  실행 권한: 허용 목록 자동 실행\n  git: dev abc\n"},
  };
  state_->info.tools = {{"git", true, std::nullopt}};
  for (const Case& c : cases) {
    exec::set_mode(*state_, c.mode);
    state_->info.git = c.git;
    EXPECT_EQ(print_banner(link_, "lee"),
              "로컬로 연결했습니다: desk · /src/app (linux, sh)\n"
              "  서버 https://orvo.example.com · 사용자 lee\n" +
                  c.middle + kClosing);
  }
}

}  // namespace
}  // namespace orvo::connect
