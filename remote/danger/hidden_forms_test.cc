// The hard blocks and the "auto" mode against lines that hide what they do,
// each class beside the near misses that must still run.
#include <gtest/gtest.h>

#include "remote/approval/decide.h"
#include "remote/danger/hard_block.h"
#include "testing/hidden_commands.h"

namespace remote {
namespace {

TEST(HiddenForms, RefusedOrAskedWhileNearMissesRun) {
  // The refusal field picks one of three outcomes: no hard block but no run without asking, no
  // block and a free run, or a block with exactly that reason.
  for (const auto& c : testing_support::kHiddenCommands) {
    const auto reason = hard_block_reason(c.line, Shell::Sh, {"orvo connect"});
    const bool runs = runs_without_asking(Mode::Auto, Shell::Sh, {}, {}, c.line);
    if (c.refusal == testing_support::kAsk) {
      EXPECT_EQ(reason, std::nullopt) << c.kind << ": " << c.line;
      EXPECT_FALSE(runs) << c.kind << ": " << c.line;
    } else if (c.refusal.empty()) {
      EXPECT_EQ(reason, std::nullopt) << c.kind << ": " << c.line;
      EXPECT_TRUE(runs) << c.kind << ": " << c.line;
    } else {
      // The fallback text lets a missing reason fail as a readable mismatch.
      EXPECT_EQ(reason.value_or("(none)"), c.refusal) << c.kind << ": " << c.line;
      EXPECT_FALSE(runs) << c.kind << ": " << c.line;
    }
  }
}

TEST(HiddenForms, CmdSwitchesGluedToTheProgram) {
  // "rd/s/q build" and "dir/w C:\" each share one half of a refused line, its switches or its
  // target, and must pass.
  struct Row {
    std::string_view line;
    std::optional<std::string> reason;
  } rows[] = {
      {"rd/s/q C:\\", "루트나 홈 폴더를 통째로 지우는 명령"},
      {"RD/S/Q C:\\", "루트나 홈 폴더를 통째로 지우는 명령"},
      {"rmdir/s C:\\", "루트나 홈 폴더를 통째로 지우는 명령"},
      {"rd/s/q build", std::nullopt},
      {"dir/w C:\\", std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(hard_block_reason(r.line, Shell::Cmd, {}), r.reason) << r.line;
  EXPECT_EQ(summarize(parse_command("rd/s/q C:\\", Shell::Cmd)), "rd(/s,/q,C:\\)");
  // Slashes inside a path must not be split off as switches: the program is "x" and "/s" its one
  // argument.
  EXPECT_EQ(summarize(parse_command("C:/tools/x.exe /s", Shell::Cmd)), "x(/s)");
}

}  // namespace
}  // namespace remote
