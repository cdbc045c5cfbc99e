/*
 * Checks the closing line and exit code of say_goodbye, with string streams in place of the
 * standard ones.
 */
#include "tui/run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tui {
namespace {

TEST(Goodbye, NamesTheRunnerOrTheFailure) {
  struct Case {
    std::optional<std::string> failure;
    bool runner;
    uint32_t code;
    std::string out, err;
  };
  // The last case has a runner too, yet expects nothing on out: a failure wins, and its line break
  // passes through unchanged.
  const Case cases[] = {
      {std::nullopt, true, 0, "orvo 대화를 끝냈습니다. 로컬 러너 연결 해제를 요청했습니다.\n", ""},
      {std::nullopt, false, 0, "orvo 대화를 끝냈습니다.\n", ""},
      {"a.cc:3:9\nboom", true, 1, "", "orvo: 작업 중 오류로 대화를 끝냈습니다: a.cc:3:9\nboom\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(say_goodbye(c.failure, c.runner, out, err), c.code);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace tui
