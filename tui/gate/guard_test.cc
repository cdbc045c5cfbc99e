/*
 * Plays timelines of key presses against a gate and checks outcomes, selection, focus and message.
 * Times are milliseconds after the card was built, so each limit can be hit exactly or missed by
 * one. Most tests set focused_at by hand to skip the Tab and its wait, then go through play or
 * call handle_key directly. The later tests cover typed text, pastes, approval cards and repeated
 * showings.
 */
#include "tui/gate/guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tui::gate {
namespace {

using std::chrono::milliseconds;

// Spelled out again rather than taken from kEarlyPressMessage, so a change to the shown text fails
// these tests.
constexpr std::string_view kEarlyText =
    "너무 일찍 눌러 카드가 손을 놓았습니다 · 조금 뒤 Tab 으로 다시 와서 고릅니다";

const CardKey kEnter{CardKeyCode::Enter}, kEsc{CardKeyCode::Esc}, kUp{CardKeyCode::Up},
    kDown{CardKeyCode::Down}, kTab{CardKeyCode::Tab}, kBackspace{CardKeyCode::Backspace};
CardKey ch(char32_t c) {
  return {CardKeyCode::Char, c};
}
// Outcomes compared by kind alone.
const GateOutcome kConsumed = Consumed{}, kReleased = Released{}, kNothing = Nothing{};

// The clock of a timeline: milliseconds after the card was built.
const Instant kT0 = Instant{} + std::chrono::hours(1);
// Negative values work too, because kT0 lies an hour after the clock's zero: at(-2000) is two
// seconds before the card was built.
Instant at(int ms) {
  return kT0 + milliseconds(ms);
}

struct Press {
  int ms;
  CardKey key;
  GateOutcome want;
};

// Plays the presses in order and checks each outcome's kind.
void play(Gate& g, const std::vector<Press>& presses) {
  for (const Press& p : presses) {
    // The index tells the kind only, so Chosen{0} and Chosen{1} would pass as equal. Tests that
    // care about the row or the text compare the whole outcome themselves.
    EXPECT_EQ(handle_key(g, at(p.ms), p.key).index(), p.want.index()) << "at " << p.ms << " ms";
  }
}

// Three options and the free-text row; option 0 is the default.
Gate question(uint8_t mode = kModeQuestion) {
  return new_gate(kT0, 4, 0, 3, mode);
}

// At 700 ms the showing is under 800 ms old, so all four answering keys are refused; the digit
// gets the message too, since the timing check runs before the digit rules. At exactly 800 ms Down
// counts, because the limit itself is allowed.
TEST(Guard, KeysBeforeTheCardSettledAreRefusedAndLetGo) {
  for (const CardKey& key : {kEnter, kUp, kDown, ch('2')}) {
    Gate g = question();
    g.focused_at = at(-2000);  // held long enough; only the showing is young
    EXPECT_EQ(handle_key(g, at(700), key), kReleased);
    EXPECT_EQ(g.message, kEarlyText);
    EXPECT_FALSE(g.focused_at) << "a refused key lets go of the focus";
    EXPECT_EQ(g.selected, 0u);
  }
  Gate g = question();
  g.focused_at = kT0;
  play(g, {{800, kDown, kConsumed}});
  EXPECT_EQ(g.selected, 1u);
}

// A gap of 19 ms is a burst and 20 ms is not. The first Down at 1000 has no earlier key to be
// measured against.
TEST(Guard, BurstOfKeysIsRefusedBelowTwentyMilliseconds) {
  Gate g = question();
  g.focused_at = kT0;
  play(g, {{1000, kDown, kConsumed}, {1019, kDown, kReleased}});
  EXPECT_EQ(g.message, kEarlyText);

  Gate h = question();
  h.focused_at = kT0;
  play(h, {{1000, kDown, kConsumed}, {1020, kDown, kConsumed}});
  EXPECT_EQ(h.selected, 2u);
  EXPECT_FALSE(h.message);
}

TEST(Guard, FreshFocusMustSettleBeforeKeysCount) {
  Gate g = question();
  // The card is 5300 ms old by then, but the focus only 300 ms, and both must have settled. The
  // refusal drops the focus, which is why the next Tab takes it instead of releasing it.
  play(g, {{5000, kTab, kConsumed}, {5300, kDown, kReleased}});
  EXPECT_FALSE(g.focused_at);
  EXPECT_EQ(g.message, kEarlyText);
  // Tab again clears the message and takes the focus anew.
  play(g, {{6000, kTab, kConsumed}});
  EXPECT_FALSE(g.message);
  EXPECT_TRUE(is_ready(g, at(6800)));
  EXPECT_FALSE(is_ready(g, at(6799)));
}

// Without a default, the first Down goes from nothing to row 0 and is a real move. Up on row 0
// then changes nothing, so the card gives up. In the second half three Downs reach row 3, the last
// of 4, and the fourth gives up, which restores row 0.
TEST(Guard, MovesClampAndGiveUpAtTheEnds) {
  Gate g = new_gate(kT0, 3, std::nullopt, 2, kModeNoNumbers);
  g.focused_at = kT0;
  play(g, {{1000, kDown, kConsumed}});
  EXPECT_EQ(g.selected, 0u) << "from no selection Down selects the first row";
  play(g, {{1100, kUp, kReleased}});
  EXPECT_FALSE(g.focused_at);
  EXPECT_FALSE(g.selected) << "giving up puts the selection back on the (absent) default";

  Gate h = question();
  h.focused_at = kT0;
  play(h, {{1000, kDown, kConsumed},
           {1100, kDown, kConsumed},
           {1200, kDown, kConsumed},
           {1300, kDown, kReleased}});
  EXPECT_EQ(h.selected, 0u);
}

// The wait runs from the move: Enter at 1400 is 400 ms after it and refused, Enter at 1500 is 500
// ms after it and chooses row 1.
TEST(Guard, EnterAfterAMoveWaitsHalfASecond) {
  Gate g = question();
  g.focused_at = kT0;
  play(g, {{1000, kDown, kConsumed}, {1400, kEnter, kReleased}});
  EXPECT_EQ(g.message, kEarlyText);

  Gate h = question();
  h.focused_at = kT0;
  play(h, {{1000, kDown, kConsumed}});
  EXPECT_EQ(handle_key(h, at(1500), kEnter), GateOutcome(Chosen{1}));

  // Back on the default there is no wait, nor on an untouched default.
  Gate d = question();
  d.focused_at = kT0;
  play(d, {{1000, kDown, kConsumed}, {1100, kUp, kConsumed}});
  // Moving back to row 0 cleared moved_at, so 30 ms after the last key is enough; only the 20 ms
  // burst limit still applies.
  EXPECT_EQ(handle_key(d, at(1130), kEnter), GateOutcome(Chosen{0}));
  Gate u = question();
  u.focused_at = kT0;
  EXPECT_EQ(handle_key(u, at(900), kEnter), GateOutcome(Chosen{0}));
}

TEST(Guard, DigitsMarkOnlyAfterAPauseAndOnce) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::optional<size_t> selected;
    bool focused;
  };
  // Digits count from 1, so '3' marks row 2, and '5' would be row 4 of a card whose last row is 3.
  // At 2999 the pause since Down is 999 ms, one short. The second digit has waited 1500 ms and
  // fails only because a mark is already set. Each give-up ends on the default row 0.
  const Case cases[] = {
      {"digit after a pause marks", {{3000, ch('3'), kConsumed}}, 2, true},
      {"digit zero gives up", {{3000, ch('0'), kReleased}}, 0, false},
      {"digit above the rows", {{3000, ch('5'), kReleased}}, 0, false},
      {"digit right after a key", {{2000, kDown, kConsumed}, {2999, ch('3'), kReleased}}, 0, false},
      {"second digit", {{3000, ch('2'), kConsumed}, {4500, ch('3'), kReleased}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate g = question();
    g.focused_at = kT0;
    play(g, c.presses);
    EXPECT_EQ(g.selected, c.selected);
    EXPECT_EQ(g.focused_at.has_value(), c.focused);
    EXPECT_FALSE(g.message) << "giving up is not a refusal";
  }
  // A mark needs Enter, after the move wait.
  Gate g = question();
  g.focused_at = kT0;
  play(g, {{3000, ch('2'), kConsumed}});
  EXPECT_TRUE(g.marked_by_digit);
  // Enter comes 600 ms after the mark, past the 500 ms move wait, and row 1 is what '2' marked.
  EXPECT_EQ(handle_key(g, at(3600), kEnter), GateOutcome(Chosen{1}));
}

TEST(Guard, NoNumbersModeLetsGoOnDigits) {
  Gate g = question(kModeNoNumbers);
  g.focused_at = kT0;
  // In this mode a digit is not an answering key, so it gives up before any timing is looked at.
  play(g, {{3000, ch('1'), kReleased}});
  EXPECT_FALSE(g.focused_at);
}

TEST(Guard, WithoutFocusOnlyTabAndEscAct) {
  Gate g = question();
  play(g, {{3000, kDown, kReleased}, {3100, ch('x'), kReleased}, {3200, kEsc, kNothing}});
  // Keys that pass through an unfocused card still update last_key_at, so typing in the prompt
  // counts towards the burst limit and the digit pause.
  EXPECT_EQ(g.last_key_at, at(3200));
}

// A letter is no answer, so it releases the focus and undoes the Down before it: the selection
// returns to row 0 and the move mark goes.
TEST(Guard, OtherKeysGiveUpTheFocus) {
  Gate g = question();
  g.focused_at = kT0;
  play(g, {{1000, kDown, kConsumed}, {1500, ch('a'), kReleased}});
  EXPECT_FALSE(g.focused_at);
  EXPECT_EQ(g.selected, 0u);
  EXPECT_FALSE(g.moved_at);
}

TEST(Guard, TextModeTypesSendsAndLimits) {
  Gate g = question();
  g.focused_at = kT0;
  // Set directly, not by a key, so moved_at stays empty and Enter opens text mode without the move
  // wait.
  g.selected = 3;
  play(g, {{2000, kEnter, kConsumed}});
  ASSERT_TRUE(g.text_mode);
  // Keys 1 ms apart are accepted because text mode is handled before the burst check. Enter on a
  // lone blank sends nothing, the two control characters are swallowed, Backspace removes the x
  // and Up has no effect.
  play(g, {{2001, ch(U' '), kConsumed},
           {2002, kEnter, kNothing},
           {2003, ch(0x1B), kConsumed},
           {2004, ch(0x85), kConsumed},
           {2005, ch(U'한'), kConsumed},
           {2006, ch(U'x'), kConsumed},
           {2007, kBackspace, kConsumed},
           {2008, kUp, kConsumed}});
  EXPECT_EQ(g.text, " 한");
  // The sent text is trimmed, while g.text keeps its leading blank.
  EXPECT_EQ(handle_key(g, at(2009), kEnter), GateOutcome(Text{"한"}));

  g.text = std::string(499, 'a');
  play(g, {{3000, ch(U'b'), kConsumed}, {3001, ch(U'c'), kConsumed}});
  EXPECT_EQ(g.text, std::string(499, 'a') + "b") << "the 501st character is ignored";
}

TEST(Guard, PasteGoesIntoTypedTextOnlyWhileTyping) {
  Gate g = question();
  g.focused_at = kT0;
  g.text_mode = true;
  // The literal is split because a d right after \x1b would be read as part of the hex escape. CR
  // and LF each become a blank, hence the two blanks after a; ESC and the two bytes of U+0085 are
  // dropped.
  EXPECT_TRUE(paste_text(g, at(100),
                         "a\r\nb\tc\x1b"
                         "d\xc2\x85"));
  EXPECT_EQ(g.text, "a  b cd");

  g.text = std::string(499, 'x');
  EXPECT_TRUE(paste_text(g, at(200), "yz"));
  EXPECT_EQ(g.text, std::string(499, 'x') + "y");
  EXPECT_TRUE(paste_text(g, at(300), "w")) << "a full text still takes the paste";
  EXPECT_EQ(g.text.size(), 500u);

  Gate h = question();
  h.focused_at = kT0;
  h.selected = 2;
  // The free-text row is not open here, so the paste is turned down and the card resets. The paste
  // time is still stored as the last key.
  EXPECT_FALSE(paste_text(h, at(100), "text"));
  EXPECT_FALSE(h.focused_at);
  EXPECT_EQ(h.selected, 0u);
  EXPECT_EQ(h.last_key_at, at(100));
}

// Rows are selected directly, which leaves moved_at empty, so each Enter answers without the move
// wait. The codes are AllowOnce, AllowAndSave, Reject and OtherInstruction in that order; row 3
// opens text mode instead of giving an outcome.
TEST(Guard, ApprovalOutcomes) {
  ApprovalGate a = new_approval_gate(kT0, true, false);
  EXPECT_EQ(handle_approval_key(a, at(10), kEsc), ApprovalOutcome(Reject{}))
      << "Esc rejects without the focus";

  a.gate.focused_at = kT0;
  EXPECT_EQ(handle_approval_key(a, at(900), kEnter), ApprovalOutcome(AllowOnce{}));
  a.gate.selected = 1;
  EXPECT_EQ(handle_approval_key(a, at(1000), kEnter), ApprovalOutcome(AllowAndSave{}));
  a.gate.selected = 2;
  EXPECT_EQ(handle_approval_key(a, at(1100), kEnter), ApprovalOutcome(Reject{}));
  a.gate.selected = 3;
  EXPECT_EQ(handle_approval_key(a, at(1200), kEnter), ApprovalOutcome(Consumed{}));
  ASSERT_TRUE(a.gate.text_mode);
  EXPECT_EQ(handle_approval_key(a, at(1300), kEnter), ApprovalOutcome(Reject{}))
      << "Enter on empty typed text rejects";
  handle_approval_key(a, at(1400), ch(U'n'));
  EXPECT_EQ(handle_approval_key(a, at(1500), kEnter), ApprovalOutcome(Text{"n"}));
  // Sending does not leave text mode, so it is switched off by hand to reach the row lookup again.
  a.gate.text_mode = false;
  a.gate.selected = 7;
  EXPECT_EQ(handle_approval_key(a, at(1600), kEnter), ApprovalOutcome(Reject{}))
      << "a row outside the codes rejects";
}

// Whichever way the card defaults, the default sits on row 0 and the free-text row comes last: row
// 2 of 3 without saving, row 3 of 4 with it.
TEST(Guard, ApprovalGateRowsFollowTheDefault) {
  ApprovalGate no = new_approval_gate(kT0, false, true);
  EXPECT_EQ(no.codes,
            (std::vector<ApprovalChoice>{ApprovalChoice::Reject, ApprovalChoice::AllowOnce,
                                         ApprovalChoice::OtherInstruction}));
  EXPECT_EQ(no.gate.selected, 0u);
  EXPECT_EQ(no.gate.free_text, 2u);
  EXPECT_EQ(no.gate.count, 3u);
  EXPECT_EQ(no.gate.mode, kModeNoNumbers);
  EXPECT_FALSE(no.gate.focused_at);

  ApprovalGate yes = new_approval_gate(kT0, true, false);
  EXPECT_EQ(yes.gate.default_row, 0u);
  EXPECT_EQ(yes.gate.free_text, 3u);
  EXPECT_EQ(yes.gate.mode, kModeAllowByDefault);
}

TEST(Guard, ReshowTakesTheFocusOnlyWhenQuiet) {
  struct Case {
    const char* name;
    uint8_t mode;
    std::optional<int> last_key_ms;
    bool want;
    bool focused;
  };
  // With the showing at 10000, a key at 9000 is exactly one second old and counts as quiet; one at
  // 9001 is 999 ms old and keeps the focus away.
  const Case cases[] = {
      {"no key yet", kModeAllowByDefault, std::nullopt, true, true},
      {"key a second ago", kModeAllowByDefault, 9000, true, true},
      {"key just before", kModeAllowByDefault, 9001, true, false},
      {"not wanted", kModeAllowByDefault, std::nullopt, false, false},
      {"question card", kModeQuestion, std::nullopt, true, false},
      {"no numbers", kModeNoNumbers, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate g = new_gate(kT0, 3, 0, 2, c.mode);
    // Left over from an earlier showing, together with the message below; reshow has to clear both
    // in every case, focused or not.
    g.selected = 1;
    g.message = kEarlyText;
    std::optional<Instant> last;
    if (c.last_key_ms) last = at(*c.last_key_ms);
    reshow(g, at(10000), last, c.want);
    EXPECT_EQ(g.focused_at.has_value(), c.focused);
    EXPECT_EQ(g.shown_at, at(10000));
    EXPECT_EQ(g.last_key_at, last);
    EXPECT_FALSE(g.message);
    EXPECT_EQ(g.selected, 0u);
  }
}

}  // namespace
}  // namespace tui::gate
