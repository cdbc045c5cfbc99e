/*
 * Drives handle_key with single keys on hand-built states and checks the state and effects that
 * come out. The helpers build inputs, turns, pickers and question cards, and show the input as
 * text with '|' at the cursor, so one string checks both content and position. The tests follow
 * the order in which keys are tried: Ctrl+C and Ctrl+D, overlays, screen keys, cards, Esc and the
 * editor. Times are passed in, which makes the time limits exact.
 */
#include "tui/keys/keys.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/utf8.h"
#include "testing/process.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"

namespace tui {
namespace {

using remote::json::Value;
using std::chrono::milliseconds;
using term::KeyCode;
using term::KeyEvent;
namespace km = term::keymod;

// An hour past zero, so that helpers can take seconds off it and still have a time after the
// clock's start.
const Instant t0 = Instant(std::chrono::hours(1));

KeyEvent ch(char32_t c, term::KeyMods mods = km::kNone) {
  return KeyEvent{KeyCode::Char, c, mods};
}
KeyEvent key(KeyCode code, term::KeyMods mods = km::kNone) {
  return KeyEvent{code, 0, mods};
}

// Presses without a time share t0. Two plain Ctrl+C presses would therefore be 0 ms apart and
// quit.
KeyEffects press(TuiState& s, const KeyEvent& k, Instant at = t0) {
  return handle_key(s, k, {.now = at, .plain_terminal = true});
}

// One press for each character rather than each byte, with the effects dropped.
void type(TuiState& s, std::string_view text) {
  for (char32_t c : utf8::decode_all(text)) press(s, ch(c));
}

// Works on decoded characters because the cursor counts them: a cursor of 1 in "가나" gives "가|나".
std::string shown(const TuiState& s) {
  std::vector<char32_t> chars = s.input.chars;
  chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(s.input.cursor), U'|');
  return utf8::encode_all(chars);
}

// set_text leaves the cursor at the end, which is why "draft" is later shown as "draft|".
TuiState with_input(std::string_view text) {
  TuiState s;
  input::set_text(s.input, text);
  return s;
}

TurnEntry turn(std::string text, std::string state) {
  TurnEntry t;
  t.text = std::move(text);
  t.state = std::move(state);
  return t;
}

// Two running turns with a notice between them and a finished turn last. A stop has to pass over
// entry 3, mark entry 2 and leave entry 0 alone.
void start_turn(TuiState& s) {
  s.turn_stop = std::make_shared<std::atomic<bool>>(false);
  s.transcript = {turn("earlier", "running"), NoticeEntry{"note"}, turn("now", "running"),
                  turn("done", "done")};
}

// The entry must be a turn; std::get throws for the notice at index 1.
bool cancel_requested(const TuiState& s, size_t entry) {
  return std::get<TurnEntry>(s.transcript[entry]).cancel_requested;
}

// The row's key is the conversation id as text, so choosing it should open conversation 1.
Picker some_picker() {
  Picker p;
  PickerRow row;
  row.label = "a";
  row.key = "1";
  p.rows = {row};
  return p;
}

// A question card that is drawn and answerable by keys.
Card question_card(std::string kind, std::vector<std::string> options, bool focused) {
  Card c;
  c.is_question = true;
  c.id = 9;
  remote::json::Object ask;
  ask.put("kind", std::move(kind));
  ask.put("options", remote::json::array_of(options));
  c.ask = std::move(ask);
  // The gate starts with a choice already made: row 1 instead of the default 0, marked by a digit,
  // with a time of its last move. A reset is then visible in each of these fields.
  gate::Gate g;
  g.count = options.size() + 1;
  g.default_row = 0;
  g.selected = 1;
  g.moved_at = t0 - milliseconds(100);
  g.marked_by_digit = true;
  // Focus is dated 5 s back, well before the key under test.
  if (focused) g.focused_at = t0 - std::chrono::seconds(5);
  c.question_gate = g;
  return c;
}

// Ctrl+C and Ctrl+D, which work everywhere.

TEST(CtrlC, ASecondPressWithinTwoWholeSecondsQuits) {
  struct Case {
    milliseconds gap;
    bool quits;
  };
  // The limit itself is outside the window: 1999 ms quits and 2000 ms does not. A gap of 0 covers
  // two presses with the same time.
  const Case cases[] = {{milliseconds(0), true},
                        {milliseconds(1900), true},
                        {milliseconds(1999), true},
                        {milliseconds(2000), false},
                        {milliseconds(5000), false}};
  for (const Case& c : cases) {
    // The draft gives the first press something to clear; the second press has to quit by its time
    // alone.
    TuiState s = with_input("draft");
    press(s, ch(U'c', km::kCtrl), t0);
    EXPECT_FALSE(s.quit);
    press(s, ch(U'c', km::kCtrl), t0 + c.gap);
    EXPECT_EQ(s.quit, c.quits) << c.gap.count();
    EXPECT_EQ(s.last_ctrl_c, t0 + c.gap);  // every press starts the window again
  }
}

TEST(CtrlC, AFirstPressStopsClosesClearsOrExplains) {
  // A running turn is stopped, and an open picker stays.
  TuiState busy = with_input("draft");
  start_turn(busy);
  // Both a turn and a picker are there to act on, and the turn must win.
  busy.overlay = some_picker();
  press(busy, ch(U'c', km::kCtrl));
  EXPECT_TRUE(busy.turn_stop->load());
  EXPECT_TRUE(std::holds_alternative<Picker>(busy.overlay));
  EXPECT_EQ(shown(busy), "draft|");

  // No turn is running here, so the overlay is next in line; the draft under it must survive.
  TuiState overlay = with_input("draft");
  overlay.overlay = HelpOverlay{};
  overlay.help_by_question_mark = true;
  press(overlay, ch(U'c', km::kCtrl));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(overlay.overlay));
  EXPECT_FALSE(overlay.help_by_question_mark);
  EXPECT_EQ(shown(overlay), "draft|");

  TuiState typed = with_input("draft");
  // Clearing has to end history browsing as well as remove the text.
  typed.input.browsing_history = true;
  press(typed, ch(U'c', km::kCtrl));
  EXPECT_EQ(shown(typed), "|");
  EXPECT_FALSE(typed.input.browsing_history);
  // Clearing is its own answer to the key, so no hint about quitting is shown.
  EXPECT_EQ(typed.notice, std::nullopt);

  TuiState idle;
  press(idle, ch(U'c', km::kCtrl));
  EXPECT_EQ(idle.notice, "끝내려면 Ctrl+C 를 한 번 더 누릅니다");
  EXPECT_EQ(idle.notice_level, kNoticePlain);
  EXPECT_FALSE(idle.quit);
}

TEST(CtrlD, QuitsOnlyOnAnEmptyInputWithoutOverlay) {
  TuiState empty;
  press(empty, ch(U'd', km::kCtrl));
  EXPECT_TRUE(empty.quit);

  TuiState typed = with_input("x");
  press(typed, ch(U'd', km::kCtrl));
  EXPECT_FALSE(typed.quit);
  EXPECT_EQ(shown(typed), "x|");

  TuiState help;
  // The input is empty, so only the open help keeps Ctrl+D from quitting. The help takes it as an
  // ordinary key and closes, and no 'd' is typed.
  help.overlay = HelpOverlay{};
  press(help, ch(U'd', km::kCtrl));
  EXPECT_FALSE(help.quit);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(help.overlay));
  EXPECT_EQ(shown(help), "|");
}

// Overlays.

TEST(HelpOverlay, QuestionMarkThenACharacterKeepsBoth) {
  TuiState s;
  press(s, ch(U'?'));
  EXPECT_TRUE(std::holds_alternative<HelpOverlay>(s.overlay));
  // The flag is what lets the next character bring the question mark back.
  EXPECT_TRUE(s.help_by_question_mark);
  press(s, ch(U'왜'));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.overlay));
  EXPECT_EQ(shown(s), "?왜|");
  EXPECT_FALSE(s.help_by_question_mark);

  // Opened another way, the help only closes.
  TuiState other;
  other.overlay = HelpOverlay{};
  press(other, ch(U'x'));
  EXPECT_EQ(shown(other), "|");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(other.overlay));

  // A question mark in a text is a character.
  TuiState typed = with_input("what");
  press(typed, ch(U'?'));
  EXPECT_EQ(shown(typed), "what?|");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(typed.overlay));
}

TEST(PickerOverlay, TakesEveryKey) {
  TuiState s = with_input("draft");
  s.overlay = some_picker();
  // The letter goes to the picker's filter and not to the draft beneath it.
  EXPECT_TRUE(press(s, ch(U'a')).empty());
  EXPECT_EQ(std::get<Picker>(s.overlay).filter, "a");
  EXPECT_EQ(shown(s), "draft|");
  // Enter still finds the row, since its label "a" matches the filter.
  EXPECT_EQ(press(s, key(KeyCode::Enter)), (KeyEffects{effect::OpenConversation{1}}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.overlay));
}

// Screen keys.

TEST(ScreenKeys, Scrolling) {
  struct Case {
    const char* name;
    KeyEvent k;
    uint64_t page_rows, scroll, want;
  };
  // The step is the page less two rows, so 12 rows move 10: 5 becomes 15 and 15 becomes 5. From 4
  // the result stops at 0 instead of wrapping. The top is the largest int64 value.
  const Case cases[] = {
      {"page up", key(KeyCode::PageUp), 12, 5, 15},
      {"page down", key(KeyCode::PageDown), 12, 15, 5},
      {"page down stops at 0", key(KeyCode::PageDown), 12, 4, 0},
      {"page down at 0", key(KeyCode::PageDown), 12, 0, 0},
      {"two rows give a step of 1", key(KeyCode::PageUp), 2, 0, 1},
      {"no rows give a step of 1", key(KeyCode::PageUp), 0, 0, 1},
      {"ctrl+home: the top", key(KeyCode::Home, km::kCtrl), 12, 3, 9223372036854775807u},
      {"ctrl+end: the newest rows", key(KeyCode::End, km::kCtrl), 12, 300, 0},
  };
  for (const Case& c : cases) {
    TuiState s = with_input("ab");
    s.page_rows = c.page_rows;
    s.scroll = c.scroll;
    press(s, c.k);
    EXPECT_EQ(s.scroll, c.want) << c.name;
    // Home and End with Ctrl must not move the cursor of the prompt.
    EXPECT_EQ(shown(s), "ab|") << c.name;
  }
}

TEST(ScreenKeys, PagingMovesACardTallerThanItsWindow) {
  TuiState s;
  s.scroll = 7;
  s.cards.push_back(question_card("ask", {"a"}, false));
  s.card_drawn = true;
  // A window of 6 rows gives a step of 4: two presses down reach 8, and three up go to 4, 0 and
  // stay at 0. The transcript's own scroll must keep its 7.
  s.card_view_rows = 6;
  s.card_content_rows = 30;
  press(s, key(KeyCode::PageDown));
  press(s, key(KeyCode::PageDown));
  EXPECT_EQ(s.cards.front().scroll, 8u);
  EXPECT_TRUE(s.key_taken_by_card);
  press(s, key(KeyCode::PageUp));
  press(s, key(KeyCode::PageUp));
  press(s, key(KeyCode::PageUp));
  EXPECT_EQ(s.cards.front().scroll, 0u);
  EXPECT_EQ(s.scroll, 7u);

  s.card_content_rows = 6;  // the card fits: the transcript scrolls
  press(s, key(KeyCode::PageUp));
  // page_rows has its default here; the expected 8 is that many rows less two.
  EXPECT_EQ(s.scroll, 7u + 8u);
}

TEST(ScreenKeys, ShiftTabCyclesTheRunnersMode) {
  struct Case {
    remote::Mode now, next;
  };
  const Case cases[] = {{remote::Mode::ReadOnly, remote::Mode::Ask},
                        {remote::Mode::Ask, remote::Mode::Allowlist},
                        {remote::Mode::Allowlist, remote::Mode::Auto},
                        {remote::Mode::Auto, remote::Mode::ReadOnly}};
  for (const Case& c : cases) {
    TuiState s;
    s.runner = test_runner("/work/project", "desk", c.now);
    // The new mode is only requested. Nothing in the state is expected to change before the effect
    // is carried out.
    EXPECT_EQ(press(s, key(KeyCode::BackTab)), (KeyEffects{effect::SetMode{c.next}}));
  }

  // A state without a runner has no mode to change, so the key gives a notice and no effect.
  TuiState vm;
  EXPECT_TRUE(press(vm, key(KeyCode::BackTab)).empty());
  EXPECT_EQ(vm.notice, "로컬 러너가 연결되어 있지 않습니다(서버 내 가상 실행 환경)");
  EXPECT_EQ(vm.notice_level, kNoticeError);
}

TEST(ScreenKeys, CtrlORunsDetailsEvenWithACardWaiting) {
  TuiState s = with_input("draft");
  // The card has the focus and is drawn, the strongest claim it can have on a key. Ctrl+O is still
  // a screen key and is tried first.
  s.cards.push_back(question_card("ask", {"a"}, true));
  s.card_drawn = true;
  EXPECT_EQ(press(s, ch(U'o', km::kCtrl)), (KeyEffects{effect::RunSlashCommand{"/details"}}));
  EXPECT_EQ(shown(s), "draft|");
}

// Cards.

TEST(CardKeys, EscOnADrawnQuestionCard) {
  // A pick card is answered with its last option.
  TuiState pick;
  pick.cards.push_back(question_card("project_pick", {"기존", "새로 만들기", "취소"}, false));
  pick.card_drawn = true;
  // Three options, so the last one is index 2.
  EXPECT_EQ(press(pick, key(KeyCode::Esc)), (KeyEffects{effect::AnswerCard{gate::Chosen{2}}}));

  // With no options the index must be 0; taking 1 from an empty size would wrap.
  TuiState empty_pick;
  empty_pick.cards.push_back(question_card("upload_consent", {}, false));
  empty_pick.card_drawn = true;
  EXPECT_EQ(press(empty_pick, key(KeyCode::Esc)),
            (KeyEffects{effect::AnswerCard{gate::Chosen{0}}}));

  // Another question stops the running turn, and nothing goes to the input.
  TuiState ask = with_input("/mo");
  start_turn(ask);
  // The kind "ask" is not a pick card, so Esc has no option to choose for the user.
  ask.cards.push_back(question_card("ask", {"예"}, true));
  ask.card_drawn = true;
  EXPECT_TRUE(press(ask, key(KeyCode::Esc)).empty());
  EXPECT_TRUE(ask.turn_stop->load());
  EXPECT_EQ(shown(ask), "/mo|");

  // Typed-text entry ends first.
  TuiState typing;
  start_turn(typing);
  typing.cards.push_back(question_card("ask", {"예"}, true));
  typing.cards.front().question_gate->text_mode = true;
  typing.card_drawn = true;
  // The time differs from t0 so that the check of last_key_at below proves an update.
  press(typing, key(KeyCode::Esc), t0 + milliseconds(5));
  const gate::Gate& g = *typing.cards.front().question_gate;
  EXPECT_FALSE(g.text_mode);
  EXPECT_FALSE(g.focused_at.has_value());
  EXPECT_EQ(g.selected, g.default_row);
  EXPECT_EQ(g.last_key_at, t0 + milliseconds(5));
  // One Esc does one thing: it ends the typing, and the running turn goes on.
  EXPECT_FALSE(typing.turn_stop->load());
}

TEST(CardKeys, AWindowTooSmallForTheCardLetsKeysThrough) {
  TuiState s;
  s.cards.push_back(question_card("ask", {"예", "아니오"}, true));
  s.card_drawn = false;
  // On a drawn card with the focus a digit could choose a row; here it must be typed into the
  // input.
  press(s, ch(U'1'));
  EXPECT_EQ(shown(s), "1|");
  EXPECT_EQ(s.notice, "창이 작아 카드를 표시할 수 없습니다. 창 크기를 늘리십시오.");
  EXPECT_EQ(s.notice_level, kNoticeError);
  const gate::Gate& g = *s.cards.front().question_gate;
  // The first key takes the focus away and puts the choice back to the default, so an answer begun
  // earlier cannot be finished unseen.
  EXPECT_FALSE(g.focused_at.has_value());
  EXPECT_EQ(g.selected, 0u);
  EXPECT_FALSE(g.marked_by_digit);
  EXPECT_FALSE(g.moved_at.has_value());

  // Without the focus there is nothing to say; Enter meets the waiting card.
  s.notice.reset();
  press(s, ch(U'2'));
  EXPECT_EQ(s.notice, std::nullopt);
  // The card still blocks sending although it is not drawn, and the draft "12" is kept.
  EXPECT_TRUE(press(s, key(KeyCode::Enter)).empty());
  EXPECT_EQ(s.notice, "응답을 기다리는 카드가 있습니다 · Tab 으로 카드로 이동해 응답합니다");
  EXPECT_EQ(shown(s), "12|");
}

TEST(CardKeys, EnterWithAFocusedUndrawnCardEndsWithTheWaitingNotice) {
  TuiState s = with_input("hello");
  s.cards.push_back(question_card("ask", {"예"}, true));
  s.card_drawn = false;
  // This one key raises two notices: first that the window is too small, then that a card is
  // waiting. The later one must remain.
  press(s, key(KeyCode::Enter));
  EXPECT_EQ(s.notice, "응답을 기다리는 카드가 있습니다 · Tab 으로 카드로 이동해 응답합니다");
  EXPECT_EQ(s.notice_level, kNoticeError);
}

TEST(CardKeys, KeysTheCardLetsGoReachTheInputAndResetItsGuard) {
  TuiState s;
  // Without the focus the card lets the letter go. The gate starts on row 1 with a digit mark, so
  // the checks below can tell that it was reset.
  s.cards.push_back(question_card("ask", {"예", "아니오"}, false));
  s.card_drawn = true;
  press(s, ch(U'a'), t0 + milliseconds(40));
  EXPECT_EQ(shown(s), "a|");
  EXPECT_FALSE(s.key_taken_by_card);
  const gate::Gate& g = *s.cards.front().question_gate;
  EXPECT_EQ(g.last_key_at, t0 + milliseconds(40));
  EXPECT_EQ(g.selected, g.default_row);
  EXPECT_FALSE(g.marked_by_digit);
  EXPECT_EQ(s.last_key_at, t0 + milliseconds(40));
}

// Esc without a card.

TEST(EscKey, StopsTheTurnOrClearsASlashLine) {
  struct Case {
    std::string input;
    bool busy;
    std::string want;
  };
  // The same "/mo" is cleared when idle and kept when a turn runs, because stopping the turn uses
  // up the Esc.
  const Case cases[] = {
      {"hello", false, "hello|"},
      {"/mo", false, "|"},
      {"/mo", true, "/mo|"},
  };
  for (const Case& c : cases) {
    TuiState s = with_input(c.input);
    if (c.busy) start_turn(s);
    press(s, key(KeyCode::Esc));
    EXPECT_EQ(shown(s), c.want) << c.input;
    if (c.busy) {
      EXPECT_TRUE(s.turn_stop->load());
    }
  }
}

TEST(StopTurn, MarksTheNewestRunningTurnAndSetsTheFlag) {
  TuiState s;
  stop_turn(s, t0);  // no turn: nothing
  EXPECT_EQ(s.notice, std::nullopt);

  start_turn(s);
  stop_turn(s, t0);
  EXPECT_TRUE(s.turn_stop->load());
  // Entry 0 also looks running, but only the newest live turn may be marked.
  EXPECT_FALSE(cancel_requested(s, 0));
  EXPECT_TRUE(cancel_requested(s, 2));
  EXPECT_FALSE(cancel_requested(s, 3));
  EXPECT_EQ(s.notice, "중지하는 중입니다. 끝내려면 Ctrl+C 를 한 번 더 누릅니다");
  EXPECT_EQ(s.notice_level, kNoticePlain);
}

// The prompt editor.

TEST(EditorKeys, EnterSendsOrRuns) {
  struct Case {
    const char* name;
    std::string input;
    KeyEffects want;
    std::string after;
    std::vector<std::string> history;
  };
  // A message leaves the input and the history as they were, while a command clears the input and
  // is remembered. "/mo" runs the selected row, "/mode" runs as typed because it is a listed name,
  // and "/foo" runs although nothing lists it.
  const Case cases[] = {
      {"a message, trimmed; the input waits for the send",
       "  안녕 \n",
       {effect::SubmitMessage{"안녕"}},
       "  안녕 \n|",
       {}},
      {"blanks only", " \t ", {}, " \t |", {}},
      {"a command with words",
       "/mode auto ",
       {effect::RunSlashCommand{"/mode auto"}},
       "|",
       {"/mode auto"}},
      {"the selected completion", "/mo", {effect::RunSlashCommand{"/model"}}, "|", {"/model"}},
      {"a listed name typed whole", "/mode", {effect::RunSlashCommand{"/mode"}}, "|", {"/mode"}},
      {"an unknown word", "/foo", {effect::RunSlashCommand{"/foo"}}, "|", {"/foo"}},
  };
  for (const Case& c : cases) {
    TuiState s = with_input(c.input);
    EXPECT_EQ(press(s, key(KeyCode::Enter)), c.want) << c.name;
    EXPECT_EQ(shown(s), c.after) << c.name;
    EXPECT_EQ(s.input.history, c.history) << c.name;
  }
}

TEST(EditorKeys, CompletionSelection) {
  TuiState s = with_input("/mo");  // "/model", "/mode"
  press(s, key(KeyCode::Down));
  press(s, key(KeyCode::Down));  // not past the last row
  EXPECT_EQ(s.completion_sel, 1u);
  EXPECT_EQ(press(s, key(KeyCode::Enter)), (KeyEffects{effect::RunSlashCommand{"/mode"}}));
  // Running a command puts the selection back to the first row for the next list.
  EXPECT_EQ(s.completion_sel, 0u);

  TuiState tab = with_input("/mo");
  tab.completion_sel = 7;  // longer than the list: its last row
  press(tab, key(KeyCode::Tab));
  EXPECT_EQ(shown(tab), "/mode |");
  press(tab, key(KeyCode::Up));  // no list any more: the history
  EXPECT_EQ(shown(tab), "/mode |");

  TuiState up = with_input("/mo");
  up.completion_sel = 7;
  // The stale 7 is first cut to the last row, 1, and then moved up to 0. Taking 1 off the stored
  // value would give 6.
  press(up, key(KeyCode::Up));
  EXPECT_EQ(up.completion_sel, 0u);
  // Set again before each edit, since an edit that changes the text must put the selection back to
  // the first row.
  up.completion_sel = 1;
  press(up, key(KeyCode::Backspace));
  EXPECT_EQ(up.completion_sel, 0u);
  up.completion_sel = 1;
  press(up, ch(U'd'));
  EXPECT_EQ(up.completion_sel, 0u);
  EXPECT_EQ(shown(up), "/md|");
}

TEST(EditorKeys, EditingKeys) {
  struct Case {
    const char* name;
    std::string before;  // '|' marks the cursor
    KeyEvent k;
    std::string after;
  };
  // Home, End and the Ctrl keys work on the current line, not on the whole text. Up and Down keep
  // the column: from after 'd' in the second line the cursor goes to after 'a' in the first.
  const Case cases[] = {
      {"shift+enter", "ab|", key(KeyCode::Enter, km::kShift), "ab\n|"},
      {"alt+enter", "ab|", key(KeyCode::Enter, km::kAlt), "ab\n|"},
      {"ctrl+j", "a|b", ch(U'j', km::kCtrl), "a\n|b"},
      {"backspace", "가나|", key(KeyCode::Backspace), "가|"},
      {"delete", "a|bc", key(KeyCode::Delete), "a|c"},
      {"left", "ab|", key(KeyCode::Left), "a|b"},
      {"right", "|ab", key(KeyCode::Right), "a|b"},
      {"home", "ab\ncd|", key(KeyCode::Home), "ab\n|cd"},
      {"end", "a|b\ncd", key(KeyCode::End), "ab|\ncd"},
      {"up a line", "abc\nd|e", key(KeyCode::Up), "a|bc\nde"},
      {"down a line", "a|bc\nde", key(KeyCode::Down), "abc\nd|e"},
      {"ctrl+a", "ab\ncd|", ch(U'a', km::kCtrl), "ab\n|cd"},
      {"ctrl+e", "|ab", ch(U'e', km::kCtrl), "ab|"},
      {"ctrl+k", "a|bc", ch(U'k', km::kCtrl), "a|"},
      {"ctrl+u", "ab|c", ch(U'u', km::kCtrl), "|c"},
      {"ctrl+w", "one two|", ch(U'w', km::kCtrl), "one |"},
      {"another ctrl key", "ab|", ch(U'x', km::kCtrl), "ab|"},
      {"alt and a letter types it", "ab|", ch(U'x', km::kAlt), "abx|"},
      {"a wide character", "a|", ch(U'漢'), "a漢|"},
      {"insert does nothing", "a|", key(KeyCode::Insert), "a|"},
      {"a function key does nothing", "a|", KeyEvent{KeyCode::F, 5}, "a|"},
  };
  for (const Case& c : cases) {
    TuiState s;
    // The bar is taken out of the text and its place becomes the cursor. That place is counted in
    // characters, because find gives a byte offset and the Korean case would be wrong with it. The
    // cursor is set after set_text, which moves it to the end.
    const size_t bar = c.before.find('|');
    std::string text = c.before;
    text.erase(bar, 1);
    input::set_text(s.input, text);
    s.input.cursor = utf8::decode_all(std::string_view(c.before).substr(0, bar)).size();
    EXPECT_TRUE(press(s, c.k).empty()) << c.name;
    EXPECT_EQ(shown(s), c.after) << c.name;
  }
}

TEST(EditorKeys, UpAndDownWalkTheHistoryFromTheEdgeLines) {
  TuiState s;
  // Pushed oldest first, so the first Up meets "second". The second Down goes past the newest
  // entry and gives back the empty input.
  for (const char* t : {"first", "second"}) input::push_history(s.input, t);
  press(s, key(KeyCode::Up));
  EXPECT_EQ(shown(s), "second|");
  press(s, key(KeyCode::Up));
  EXPECT_EQ(shown(s), "first|");
  press(s, key(KeyCode::Down));
  press(s, key(KeyCode::Down));
  EXPECT_EQ(shown(s), "|");
}

Value finished_turn_answer(std::vector<std::string> follow_ups) {
  remote::json::Object answer;
  answer.put("follow_ups", remote::json::array_of(follow_ups));
  return answer;
}

// A conversation with one finished turn whose answer carries the follow-ups.
TuiState with_follow_ups(std::vector<std::string> follow_ups) {
  TuiState s;
  s.conversation_id = 5;
  TurnEntry t = turn("q", "done");
  t.answer = finished_turn_answer(std::move(follow_ups));
  s.transcript.push_back(std::move(t));
  return s;
}

TEST(EditorKeys, TabCyclesFollowUpsWhileTheInputIsOneOfThem) {
  // The bold marks around the first follow-up are not part of what Tab puts in. The third Tab
  // starts over with "A".
  TuiState s = with_follow_ups({"**A**", "B"});
  for (const char* want : {"A|", "B|", "A|"}) {
    press(s, key(KeyCode::Tab));
    EXPECT_EQ(shown(s), want);
  }
  // "A!" is no longer one of the follow-ups, so Tab must leave it as the user's own text.
  press(s, ch(U'!'));
  press(s, key(KeyCode::Tab));
  EXPECT_EQ(shown(s), "A!|");
}

TEST(EditorKeys, AltDigitPutsThatFollowUp) {
  struct Case {
    char32_t digit;
    std::string want;
  };
  // The digits count from 1. 3 is past the two follow-ups and 0 names none, so the draft stays and
  // no digit is added.
  const Case cases[] = {{U'1', "A|"}, {U'2', "B|"}, {U'3', "draft|"}, {U'0', "draft|"}};
  for (const Case& c : cases) {
    TuiState s = with_follow_ups({"A", "B"});
    input::set_text(s.input, "draft");
    press(s, ch(c.digit, km::kAlt));
    EXPECT_EQ(shown(s), c.want) << static_cast<char>(c.digit);
  }
}

TEST(EditorKeys, ASlashOnAnEmptyInputReadsTheFolderSkills) {
  testing_support::TempDir work;
  work.write(".claude/commands/ship.md", "---\ndescription: 배포\n---\n");
  TuiState s;
  s.runner = test_runner(work.path());
  // The input is still empty when this key arrives, so the skills must be read for the '/' itself
  // and not for a later letter.
  press(s, ch(U'/'));
  // ASSERT ends the test here on a wrong count, before skills[0] is read from a list that may be
  // empty.
  ASSERT_EQ(s.skills.size(), 1u);
  EXPECT_EQ(s.skills[0].name, "ship");
  type(s, "sh");
  // The typed "/sh" is not a full name; the skill found in the folder completes it.
  EXPECT_EQ(press(s, key(KeyCode::Enter)), (KeyEffects{effect::RunSlashCommand{"/ship"}}));
}

// Every key.

TEST(EveryKey, NotesItsTime) {
  TuiState s;
  s.overlay = HelpOverlay{};
  // The overlay takes the key, yet the time is noted, because handle_key does so after whichever
  // handler ran.
  press(s, ch(U'x'), t0 + milliseconds(3));
  EXPECT_EQ(s.last_key_at, t0 + milliseconds(3));
}

TEST(KeyIs, CodeAndCharacterButNotModifiers) {
  EXPECT_TRUE(key_is(ch(U'/', km::kAlt), ch(U'/')));
  EXPECT_FALSE(key_is(ch(U'/'), ch(U'?')));
  EXPECT_TRUE(key_is(key(KeyCode::Enter, km::kShift), key(KeyCode::Enter)));
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_FALSE(key_is((KeyEvent{KeyCode::F, 2}), (KeyEvent{KeyCode::F, 3})));
  EXPECT_FALSE(key_is(key(KeyCode::Tab), key(KeyCode::BackTab)));
}

}  // namespace
}  // namespace tui
