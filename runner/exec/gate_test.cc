/*
 * Drives check_write through modes, edit rules and the approval flag, and compares the refusal
 * texts. The second test also sends a stopped run's write through the operation itself.
 */
#include "runner/exec/gate.h"

#include "runner/exec/test_state.h"

namespace orvo::exec {
namespace {

namespace wire = remote::wire;
using remote::Mode;
using wire::Effect;

// Folds check_write's optional reply into a plain string, so that one table column can hold both
// outcomes.
class GateTest : public StateTest {
 protected:
  // The refusal text, or "" when the write may go on.
  std::string verdict(std::string_view path, bool approved, int64_t run = 1) {
    auto r = check_write(*state_, path, approved, run);
    if (!r) return "";
    auto e = err_of(*r);
    EXPECT_EQ(e.code, wire::ErrCode::Refused);
    return e.message;
  }
};

TEST_F(GateTest, ModesRulesAndApproval) {
  constexpr std::string_view kApproval = "승인이 필요한 쓰기입니다";
  rules({{"edit", "*/locked/*", Effect::Deny},
         {"edit", "*/docs/*", Effect::Ask},
         {"edit", "*/gen/*", Effect::Allow}});
  struct Case {
    Mode mode;
    std::string_view path;
    bool approved;
    std::string_view want;  // "" goes on; "deny" the rule's refusal
  } cases[] = {
      {Mode::ReadOnly, "a.txt", true,
       "이 컴퓨터의 실행 권한이 '읽기 전용'이라 파일을 쓰지 않습니다"},
      {Mode::Auto, "locked/a.txt", true, "deny"},
      {Mode::Auto, "docs/a.md", false, kApproval},
      {Mode::Auto, "docs/a.md", true, ""},
      {Mode::Ask, "gen/a.txt", false, ""},  // an allow rule decides
      {Mode::Ask, "a.txt", false, kApproval},
      {Mode::Ask, "a.txt", true, ""},
      {Mode::Auto, "a.txt", false, ""},
      {Mode::Allowlist, "a.txt", false, ""},
      {Mode::Allowlist, "sub/AGENTS.md", false, kApproval},
  };
  // One state serves all rows, so the mode is set anew for each while the rules stay. The two
  // Allowlist rows differ in path alone, which shows that the mode's approval test looks at the
  // path too.
  for (const Case& c : cases) {
    set_mode(*state_, c.mode);
    const std::string got = verdict(c.path, c.approved);
    // Only the start and the end are compared; what stands between the brackets is left open.
    if (c.want == "deny") {
      EXPECT_TRUE(got.starts_with("권한 규칙(") && got.ends_with(")에 걸렸습니다")) << got;
    } else {
      EXPECT_EQ(got, c.want) << c.path;
    }
  }
}

TEST_F(GateTest, StoppedRunComesFirst) {
  // Read-only mode would refuse this write too, so the text that comes back shows which check ran
  // first.
  set_mode(*state_, Mode::ReadOnly);
  cancel_run(*state_, 7);
  EXPECT_EQ(verdict("a.txt", true, 7), "이 요청은 대화에서 중지됐습니다");
  // The refusal reaches the operation's reply.
  auto e = err_of(run(wire::op::Write{"a.txt", "x", false, true, 7}));
  EXPECT_EQ(e.message, "이 요청은 대화에서 중지됐습니다");
}

}  // namespace
}  // namespace orvo::exec
