/*
 * Sends SetMode and RaiseMode through the fixture's `run` and checks the reply, the lines said to
 * the person and the mode left behind. The note for a raise is also checked on its own, since its
 * text depends on the shell as well as the mode.
 */
#include "runner/exec/modes.h"

#include "runner/exec/test_state.h"

namespace orvo::exec {
namespace {

namespace wire = remote::wire;
using remote::Mode;
using remote::Shell;

class ModesTest : public StateTest {
 protected:
  wire::reply::Mode mode_reply(wire::Op op) {
    return reply_as<wire::reply::Mode>(run(std::move(op)));
  }
};

TEST_F(ModesTest, SetModeOnlyLowersOrKeeps) {
  auto lowered = mode_reply(wire::op::SetMode{Mode::Ask});
  EXPECT_TRUE(lowered.accepted);
  EXPECT_EQ(lowered.mode, Mode::Ask);
  EXPECT_FALSE(lowered.note);
  // Auto ranks above Ask, so this is refused and the reply still shows Ask.
  auto raised = mode_reply(wire::op::SetMode{Mode::Auto});
  EXPECT_FALSE(raised.accepted);
  EXPECT_EQ(raised.mode, Mode::Ask);
  auto same = mode_reply(wire::op::SetMode{Mode::Ask});
  EXPECT_TRUE(same.accepted);
  const std::string lowering = "실행 권한을 " + remote::with_ro_particle(Mode::Ask) + " 내렸습니다";
  // Two lines for three requests: the refused Auto is silent, while the repeated Ask is announced
  // again.
  EXPECT_EQ(said(), (std::vector<std::string>{lowering, lowering}));
  EXPECT_EQ(current_mode(*state_), Mode::Ask);
}

TEST_F(ModesTest, RaiseModeOnlyRaises) {
  set_mode(*state_, Mode::Ask);
  auto lower = mode_reply(wire::op::RaiseMode{Mode::ReadOnly, "someone"});
  EXPECT_TRUE(lower.accepted);
  EXPECT_EQ(lower.mode, Mode::Ask);
  EXPECT_TRUE(said().empty());
  auto up = mode_reply(wire::op::RaiseMode{Mode::Auto, ""});
  EXPECT_TRUE(up.accepted);
  EXPECT_EQ(up.mode, Mode::Auto);
  EXPECT_EQ(said(), std::vector<std::string>{raise_mode_note(Mode::Auto, Shell::Sh)});
}

TEST(RaiseModeNote, CmdAllowlistExplainsItself) {
  const std::string allow = remote::with_ro_particle(Mode::Allowlist);
  EXPECT_EQ(raise_mode_note(Mode::Allowlist, Shell::Cmd),
            "실행 권한을 " + allow +
                " 올렸습니다. 이 컴퓨터(Windows cmd)에서는 허용 목록이 동작하지 않아, 권한을 "
                "올려도 명령마다 계속 묻습니다");
  // The longer text needs both Allowlist and Cmd; changing either one gives the plain sentence.
  EXPECT_EQ(raise_mode_note(Mode::Auto, Shell::Cmd),
            "실행 권한을 " + remote::with_ro_particle(Mode::Auto) + " 올렸습니다.");
  EXPECT_EQ(raise_mode_note(Mode::Allowlist, Shell::PowerShell),
            "실행 권한을 " + allow + " 올렸습니다.");
}

}  // namespace
}  // namespace orvo::exec
