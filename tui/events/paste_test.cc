/*
 * Checks where pasted text lands and how line ends and control characters change on the way. Cards
 * are set up by writing their gate fields directly, which stands for the keys a user would have
 * pressed. The same paste is treated differently by its target: the editor keeps line breaks,
 * while a card and the picker filter turn them into blanks.
 */
#include "tui/events/paste.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tui/cards/card.h"
#include "tui/input/input.h"

namespace tui {
namespace {

const Instant kT0 = Instant{} + std::chrono::hours(1);

// Two options with "a" as the default, so selected is 0 on the default and 1 on "b".
Card question_card() {
  return new_card(true, 1, *remote::json::parse(R"({"options":["a","b"],"default":"a"})"), kT0);
}

TEST(Paste, IntoThePromptEditor) {
  struct Case {
    const char* pasted;
    std::u32string want;
  };
  // CRLF and a lone CR each become one newline, a tab becomes one blank, and ESC, U+0085 (bytes c2
  // 85) and DEL are dropped.
  const Case cases[] = {
      {"a\r\nb\rc", U"a\nb\nc"},
      {"x\ty", U"x y"},
      {"e\x1bsc\xc2\x85\x7f!", U"esc!"},
  };
  for (const Case& c : cases) {
    TuiState state;
    input::set_text(state.input, "[]");
    // Between the brackets, so the paste must go in at the cursor and leave it behind the text:
    // five characters move it from 1 to 6.
    state.input.cursor = 1;
    on_paste(state, c.pasted, kT0);
    EXPECT_EQ(std::u32string(state.input.chars.begin(), state.input.chars.end()),
              U"[" + c.want + U"]");
    EXPECT_EQ(state.input.cursor, 1 + c.want.size());
    EXPECT_EQ(state.last_key_at, kT0);
  }
}

TEST(Paste, ADrawnTypingCardTakesIt) {
  TuiState state;
  state.cards.push_back(question_card());
  gate::Gate& g = *state.cards.front().question_gate;
  g.focused_at = kT0;
  g.text_mode = true;
  state.card_drawn = true;
  on_paste(state, "줄1\n줄2", kT0);
  EXPECT_EQ(g.text, "줄1 줄2");
  EXPECT_TRUE(state.input.chars.empty());
}

TEST(Paste, AWaitingCardLetsGoAndTheEditorTakesIt) {
  // Either missing condition is enough to refuse the text: drawn but not typing, or typing but not
  // drawn.
  for (bool drawn : {true, false}) {
    TuiState state;
    state.cards.push_back(question_card());
    gate::Gate& g = *state.cards.front().question_gate;
    g.focused_at = kT0;
    g.selected = 1;
    g.text_mode = !drawn;  // typing, but not drawn: still not the card's
    state.card_drawn = drawn;
    on_paste(state, "hi", kT0);
    EXPECT_EQ(input::text(state.input), "hi") << drawn;
    EXPECT_FALSE(g.focused_at);
    EXPECT_EQ(g.selected, 0u) << "back on the default";
    EXPECT_TRUE(g.text.empty());
  }
}

TEST(Paste, PickerFilterAndOverlaysThatDropIt) {
  TuiState state;
  state.cards.push_back(question_card());
  state.cards.front().question_gate->focused_at = kT0;
  Picker picker;
  picker.filter = "f";
  picker.selected = 3;
  state.overlay = picker;
  on_paste(state, "a\r\nb", kT0);
  const Picker& p = std::get<Picker>(state.overlay);
  // CR and LF each give a blank here, so "a\r\nb" adds "a  b" with two of them.
  EXPECT_EQ(p.filter, "fa  b");
  EXPECT_EQ(p.selected, 0u);
  EXPECT_TRUE(state.input.chars.empty());
  EXPECT_FALSE(state.cards.front().question_gate->focused_at);
  EXPECT_EQ(state.cards.front().question_gate->last_key_at, kT0);

  state.overlay = HelpOverlay{};
  on_paste(state, "dropped", kT0);
  EXPECT_TRUE(std::holds_alternative<HelpOverlay>(state.overlay)) << "the help stays open";
  EXPECT_TRUE(state.input.chars.empty());
}

}  // namespace
}  // namespace tui
