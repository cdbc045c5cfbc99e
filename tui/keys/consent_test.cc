/*
 * Puts single keys to the open question about sending to an external model, and checks
 * plain_terminal and remember_consent on their own. The key tests pass one key through handle_key
 * at a chosen delay after the question appeared, then look at the effects, overlay, input and
 * memo. Time is an argument, so nothing here has to wait.
 */
#include "tui/keys/consent.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "tui/input/input.h"
#include "tui/keys/keys.h"

namespace tui {
namespace {

using std::chrono::milliseconds;
using term::KeyCode;
using term::KeyEvent;
namespace km = term::keymod;

const Instant shown_at = Instant(std::chrono::hours(2));

TuiState asking(std::string input = "") {
  TuiState s;
  input::set_text(s.input, input);
  ConsentOverlay consent;
  consent.record.key = "gpt-x@/work/app";
  consent.record.model_label = "GPT X";
  consent.held_text = "이 코드를 설명해줘";
  consent.shown_at = shown_at;
  s.overlay = std::move(consent);
  return s;
}

KeyEffects press(TuiState& s, KeyEvent k, milliseconds after, bool plain = true) {
  return handle_key(s, k, {.now = shown_at + after, .plain_terminal = plain});
}

KeyEvent ch(char32_t c, term::KeyMods mods = km::kNone) {
  return KeyEvent{KeyCode::Char, c, mods};
}

bool still_asking(const TuiState& s) {
  return std::holds_alternative<ConsentOverlay>(s.overlay);
}

TEST(ConsentKeys, YesSendsTheHeldMessageOnceTheQuestionCouldBeRead) {
  // At 300 ms a yes is dropped and the question stays; at 600 ms it counts. The delay a yes needs
  // lies between the two.
  TuiState early = asking();
  EXPECT_TRUE(press(early, ch(U'y'), milliseconds(300)).empty());
  EXPECT_TRUE(still_asking(early));
  EXPECT_TRUE(early.memo.external.empty());

  // ㅛ here and ㅜ in the next test sit on the y and n keys of the standard Korean layout, so the
  // answer works in either input language.
  for (char32_t yes : {U'y', U'Y', U'예', U'ㅛ', U'1'}) {
    TuiState s = asking();
    EXPECT_EQ(press(s, ch(yes), milliseconds(600)),
              (KeyEffects{effect::SaveMemo{}, effect::SubmitMessage{"이 코드를 설명해줘"}}));
    EXPECT_FALSE(still_asking(s));
    EXPECT_TRUE(s.memo.external.contains("gpt-x@/work/app"));
  }
}

TEST(ConsentKeys, NoGivesTheMessageBack) {
  for (const KeyEvent& no : {ch(U'n'), ch(U'N'), ch(U'ㅜ'), ch(U'2'), KeyEvent{KeyCode::Enter},
                             KeyEvent{KeyCode::Esc, 0, km::kShift}}) {
    // 10 ms is far below the delay a yes needs: a no is taken without a wait.
    TuiState s = asking();
    EXPECT_TRUE(press(s, no, milliseconds(10)).empty()) << term::describe(no);
    EXPECT_FALSE(still_asking(s));
    EXPECT_EQ(input::text(s.input), "이 코드를 설명해줘");
    // The cursor counts characters, not bytes: the held text is 8 syllables and 2 blanks.
    EXPECT_EQ(s.input.cursor, 10u);
    EXPECT_EQ(s.notice, "외부 모델로 전송하지 않았습니다. 사내 모델은 /model 에서 선택합니다.");
    EXPECT_EQ(s.notice_level, kNoticeError);
    EXPECT_TRUE(s.memo.external.empty());
  }

  TuiState typed = asking("다른 글");
  press(typed, ch(U'n'), milliseconds(10));
  EXPECT_EQ(input::text(typed.input), "다른 글");  // what was typed meanwhile stays
}

TEST(ConsentKeys, OtherKeysLeaveTheQuestionUp) {
  struct Case {
    KeyEvent k;
    bool plain;
  };
  const Case cases[] = {
      {ch(U'1'), false},  // a terminal that sets WT_SESSION or TERM_PROGRAM
      {ch(U'2'), false}, {ch(U'y', km::kCtrl), true},    {ch(U'n', km::kCtrl), true},
      {ch(U'x'), true},  {KeyEvent{KeyCode::Tab}, true},
  };
  for (const Case& c : cases) {
    // 900 ms is past the delay for a yes, so if the question stays up it is because of the key
    // itself.
    TuiState s = asking();
    EXPECT_TRUE(press(s, c.k, milliseconds(900), c.plain).empty()) << term::describe(c.k);
    EXPECT_TRUE(still_asking(s)) << term::describe(c.k);
    EXPECT_EQ(input::text(s.input), "");
  }
}

TEST(PlainTerminal, NeitherVariableSetEvenToNothing) {
  using testing_support::ScopedEnv;
  struct Case {
    std::optional<std::string> wt, program;
    bool plain;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, true},
                        {"", std::nullopt, false},
                        {std::nullopt, "vscode", false}};
  // An empty value counts as set, so "" and nullopt must give different answers.
  for (const Case& c : cases) {
    ScopedEnv env({{"WT_SESSION", c.wt}, {"TERM_PROGRAM", c.program}});
    EXPECT_EQ(plain_terminal(), c.plain);
  }
}

TEST(RememberConsent, OneEntryPerKeyWithTheLaterTime) {
  Memo memo;
  const auto at = [](int64_t s) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(s));
  };
  remember_consent("m@/a", memo, at(100));
  remember_consent("m@/a", memo, at(250));
  remember_consent("m@ns:4", memo, at(-5));  // a clock before 1970
  // The stored time is unsigned, so -5 has to become 0; a bare conversion would wrap to
  // 18446744073709551611.
  EXPECT_EQ(memo.external, (std::map<std::string, uint64_t>{{"m@/a", 250}, {"m@ns:4", 0}}));
}

}  // namespace
}  // namespace tui
