#include "update/in_chat.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"
#include "update/update.h"

namespace orvo::update {
namespace {

// Only the failing install runs here: a successful one would replace the
// test program itself (the whole swap is tested in install_test.cc and by
// `orvo update` as a process).
TEST(UpdateInChat, FailedInstallIsShownAndTheChatGoesOn) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env(
      {{"ORVO_CONFIG_DIR", dir.file("config")}, {"LOCALAPPDATA", std::nullopt}});
  testing_support::TestServer server;
  server.on("GET", "/api/clients/orvo-linux-x86_64.tar.gz",
            testing_support::json_answer("{}", 503));
  const client::Client c = client::new_client(server.url(), std::nullopt, 15).value();
  remote::wire::Release release;
  release.version = "2.0.0";
  release.file = "orvo-linux-x86_64.tar.gz";
  release.size = 42;
  release.sha256 = std::string(64, 'c');

  std::ostringstream out;
  EXPECT_FALSE(update_in_chat(c, release, true, out));
  EXPECT_EQ(out.str(),
            "현재 버전 0.9.8 → 새 버전 2.0.0\n서버에 변경 내역이 없습니다\n"
            "코드 서명이 없는 설치 파일입니다. 서버가 알려 준 SHA-256 값과 일치할 때만 "
            "설치합니다.\n"
            "다운로드 중: orvo-linux-x86_64.tar.gz (42 바이트)\n"
            "업데이트하지 못했습니다: 다운로드하지 못했습니다(응답 코드 503) 지금 버전을 그대로 "
            "씁니다.\n");
  EXPECT_FALSE(was_installed());
}

}  // namespace
}  // namespace orvo::update
