#include "tui/goodbye.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

// The detach's answer from the server is not waited for, so the line asks
// for the release rather than claiming it.
TEST(GoodbyeLine, WithARunnerItTellsTheReleaseWasAskedFor) {
  EXPECT_EQ(goodbye_line(false), "orvo 대화를 끝냈습니다.");
  EXPECT_EQ(goodbye_line(true), "orvo 대화를 끝냈습니다. 로컬 러너 연결 해제를 요청했습니다.");
}

}  // namespace
}  // namespace tui
