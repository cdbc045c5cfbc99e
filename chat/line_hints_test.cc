/*
 * Feeds whole sentences through line_mode_hints and compares the complete results, so text around
 * a replaced phrase is checked as well. The last two rows cover input that must come back
 * unchanged: a "/project" in another phrase, and an empty text.
 */
#include "chat/line_hints.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

TEST(LineHints, PointToWhatTheLineChatHas) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"이 폴더의 저장소가 등록된 app 프로젝트로 엽니다. 다른 프로젝트는 /project 로 선택합니다.",
       "이 폴더의 저장소가 등록된 app 프로젝트로 엽니다. 다른 프로젝트는 --project 로 지정합니다."},
      {"  등록할 프로젝트를 /project 로 바꿔 다시 요청하십시오.",
       "  등록할 프로젝트를 --project 로 지정해 다시 실행하십시오."},
      {"예약 실행을 시작했습니다. 결과 대화 번호 9(/sessions 에서 열기)",
       "예약 실행을 시작했습니다. 결과 대화 번호 9(/list 로 보고 /open 으로 열기)"},
      {"/project 는 그대로", "/project 는 그대로"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(line_mode_hints(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvo::chat
