/*
 * Checks how release_checked maps a query's outcome to the event, without a worker or a server: a
 * release and the up-to-date case keep their own types, while a missing file and an error both
 * become text.
 */
#include "tui/update/release_check.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ReleaseChecked, WhatTheScreenIsHanded) {
  remote::wire::Release release;
  release.version = "1.0.0";
  auto newer = release_checked(orvo::update::ReleaseCheck(release), true);
  ASSERT_TRUE(std::holds_alternative<remote::wire::Release>(newer.result));
  EXPECT_EQ(std::get<remote::wire::Release>(newer.result).version, "1.0.0");
  EXPECT_TRUE(newer.manual);

  auto current = release_checked(orvo::update::ReleaseCheck(orvo::update::UpToDate{}), false);
  EXPECT_TRUE(std::holds_alternative<ev::NoNewerRelease>(current.result));
  EXPECT_FALSE(current.manual);

  struct Case {
    Result<orvo::update::ReleaseCheck> check;
    std::string text;
  };
  // The no-file text names the version when there is one and is worded differently without it. An
  // error's context comes before its cause, joined by a colon.
  const Case cases[] = {
      {orvo::update::ReleaseCheck(orvo::update::NoAsset{"1.1"}),
       "서버에 새 버전(1.1)이 올라와 있지만 이 컴퓨터용 파일은 아직 없습니다. 이 컴퓨터용 파일이 "
       "올라온 뒤에 다시 확인하십시오."},
      {orvo::update::ReleaseCheck(orvo::update::NoAsset{}),
       "서버의 다운로드 목록에 이 컴퓨터용 파일이 없습니다."},
      {fail(Error("끊김").context("서버(http://s)에 연결하지 못했습니다")),
       "서버(http://s)에 연결하지 못했습니다: 끊김"},
  };
  // The text doubles as the failure message, since the cases have no names.
  for (const Case& c : cases) {
    auto e = release_checked(c.check, true);
    ASSERT_TRUE(std::holds_alternative<std::string>(e.result)) << c.text;
    EXPECT_EQ(std::get<std::string>(e.result), c.text);
  }
}

}  // namespace
}  // namespace tui
