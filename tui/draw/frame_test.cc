/*
 * Draws whole frames from small hand-made states and checks both sides of draw_frame: the cells on
 * the screen and the values written back into the state. Most tests run a table of cases through
 * draw(), then find a row by its first characters and compare its place, text or style. Rows count
 * from 0 and the last one is the status row, so a height is h - 1 minus the row where a box
 * begins. Some tests draw the same state several times, because a later frame depends on what the
 * earlier one wrote back. The last part fills the state with control characters and checks that
 * none of them lands in a cell.
 */
#include "tui/draw/frame.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "tui/draw/test_frame.h"
#include "tui/runner_test_support.h"
#include "tui/wrap/fit.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;
using std::chrono::seconds;

// The input is held as decoded characters, so the cursor counts characters and not bytes; it ends
// up behind the last one, as after typing.
void type(TuiState& s, std::string_view text) {
  s.input.chars = utf8::decode_all(text);
  s.input.cursor = s.input.chars.size();
}

// The rows' texts joined by blanks, for a message the toolkit wrapped.
std::string joined(const Drawn& d) {
  // Empty rows are skipped, so the result does not depend on where the message stands in the
  // window.
  std::string out;
  for (const std::string& r : d.rows()) {
    if (r.empty()) continue;
    if (!out.empty()) out += " ";
    out += r;
  }
  return out;
}

// The first row at or below `from` whose text begins with `prefix`; the
// screen's height when none does.
size_t row_starting(const Drawn& d, std::string_view prefix, size_t from = 0) {
  // Returning the height instead of an optional lets callers subtract at once; they tell "not
  // found" by a value past the status row.
  const std::vector<std::string> rows = d.rows();
  for (size_t y = from; y < rows.size(); ++y)
    if (rows[y].starts_with(prefix)) return y;
  return rows.size();
}

// The row that holds `text`, above the status row.
std::optional<size_t> row_holding(const Drawn& d, std::string_view text) {
  // The status row is left out because its own text could otherwise satisfy a search meant for the
  // area above.
  const std::vector<std::string> rows = d.rows();
  for (size_t y = 0; y + 1 < rows.size(); ++y)
    if (rows[y].find(text) != std::string::npos) return y;
  return std::nullopt;
}

// Each failing size misses the 30 x 10 minimum in one direction only, which shows that width and
// height are checked separately.
TEST(Frame, TooSmallWindowShowsOnlyTheMessage) {
  struct Case {
    uint16_t w, h;
    bool card;
    std::string want;
  };
  const Case cases[] = {
      {29, 40, false, "창이 너무 작습니다. 창 크기를 늘리십시오."},
      {100, 9, false, "창이 너무 작습니다. 창 크기를 늘리십시오."},
      {29, 40, true,
       "창이 너무 작아 카드를 표시할 수 없습니다. 창 크기를 늘리십시오. 카드에 응답할 수 "
       "없습니다."},
  };
  for (const Case& c : cases) {
    TuiState s = base_state();
    add_finished_turn(s, 40);
    if (c.card) s.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})"));
    // An offset of 1000 exceeds what 40 added steps or lines are expected to allow, so a frame
    // that did write back would be likely to change it.
    s.scroll = 1000;
    const Drawn d = draw(s, c.w, c.h);
    EXPECT_EQ(joined(d), c.want) << c.w << "x" << c.h;
    EXPECT_EQ(d.cursor, std::nullopt);
    EXPECT_EQ(style_at(d, s.theme, 0, 0), "amber");
    EXPECT_EQ(s.scroll, 1000u) << "nothing written back";
    EXPECT_FALSE(s.card_drawn);
  }
  // Exactly 30 x 10 is already a normal frame, with the status text in row 9 and a cursor in the
  // prompt.
  TuiState s = base_state();
  const Drawn d = draw(s, 30, 10);
  EXPECT_NE(d.row(9).find("결제 서비스"), std::string::npos) << "status row";
  EXPECT_TRUE(d.cursor.has_value());
}

TEST(Frame, SidePanelFromOneHundredSixtyColumnsWithEightRows) {
  struct Case {
    uint16_t w, h;
    bool panel;
  };
  // With an empty prompt the bottom area takes 3 rows: M = h - 4.
  const Case cases[] = {{160, 40, true}, {159, 40, false}, {160, 12, true}, {160, 11, false}};
  // The rows above the bottom area decide as well as the width: 160 x 12 leaves 12 - 4 = 8 rows
  // and gets the panel, 160 x 11 leaves 7 and does not.
  for (const Case& c : cases) {
    TuiState s = base_state();
    add_finished_turn(s, 3);
    const Drawn d = draw(s, c.w, c.h);
    // The separator and the panel take the last 41 columns: at 160 wide the line stands in column
    // 119 and the panel fills columns 120 to 159.
    const uint16_t separator = c.w - 41;
    EXPECT_EQ(d.buf.at(separator, 0).symbol == "│", c.panel) << c.w << "x" << c.h;
    if (c.panel) {
      // Panel text from the third column right of the separator.
      EXPECT_EQ(d.buf.at(separator + 3, 0).symbol, "결");
      EXPECT_EQ(d.buf.at(separator + 2, 0).symbol, " ");
    }
  }
}

TEST(Frame, TranscriptIsLaidOutAtMostOneHundredFourColumnsWide) {
  for (const uint16_t w : {uint16_t{300}, uint16_t{160}, uint16_t{60}}) {
    TuiState s = base_state();
    TurnEntry t;
    // A text without blanks has to be broken at the full width, so its widest row shows the layout
    // width exactly.
    t.text = std::string(400, 'x');
    t.state = "done";
    t.id = 1;
    s.transcript.emplace_back(t);
    s.conversation_id = 1;
    const Drawn d = draw(s, w, 30);
    // 300 columns leave 259 beside the panel and 160 leave 119, both cut to 104; 60 columns have
    // no panel and are used whole.
    const size_t want = std::min<size_t>(w >= 160 ? w - 41 : w, 104);
    size_t widest = 0;  // columns up to the last "x" of a row
    // Cutting a row behind its last "x" keeps trailing blanks and panel text out of the measure,
    // and text_width counts columns where size() would count bytes.
    for (const std::string& r : d.rows())
      if (const size_t x = r.rfind('x'); x != std::string::npos)
        widest = std::max(widest, wrap::text_width(r.substr(0, x + 1)));
    EXPECT_EQ(widest, want) << w;
  }
}

// The wanted numbers include the two rules of the input box. Seven typed rows give 8, so six are
// shown; under a card they give 4, so two are shown.
TEST(Frame, BottomAreaHeights) {
  struct Case {
    const char* name;
    uint16_t h;
    std::string input;
    bool card;
    size_t want_input_box;  // rows from the input box's top rule to the status row
  };
  const Case cases[] = {
      {"empty prompt", 24, "", false, 3},
      {"seven rows", 24, "1\n2\n3\n4\n5\n6\n7", false, 8},
      {"seven rows under a card", 40, "1\n2\n3\n4\n5\n6\n7", true, 4},
      {"empty prompt under a card", 40, "", true, 3},
      // 1 + 2 + min(11 - 6, 11): the list gets 5 of its 11 rows.
      {"completions on 12 rows", 12, "/", false, 8},
  };
  for (const Case& c : cases) {
    TuiState s = base_state();
    add_finished_turn(s, 2);
    type(s, c.input);
    if (c.card) s.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})"));
    const Drawn d = draw(s, 80, c.h);
    // With a card the search begins at the card's lower border, so that only a rule below it is
    // taken for the input box.
    const size_t rule = row_starting(d, "────────", c.card ? row_starting(d, "└") : 0);
    EXPECT_EQ(c.h - 1 - rule, c.want_input_box) << c.name << "\n" << d.text();
  }
}

TEST(Frame, PickerHeightByMatchesAndWindow) {
  struct Case {
    size_t rows;
    uint16_t h;
    size_t want;
  };
  // The numbers fit four rows around the list: 3 matches make 7, no match still takes one row and
  // makes 5, and 25 matches stop at ten and make 14. In a window of 15 rows only five of the 25
  // fit, which makes 9.
  const Case cases[] = {{0, 40, 5}, {3, 40, 7}, {25, 40, 14}, {25, 15, 9}, {3, 15, 7}};
  for (const Case& c : cases) {
    TuiState s = base_state();
    Picker p;
    p.title = "대화 선택";
    for (size_t i = 0; i < c.rows; ++i)
      p.rows.push_back({"대화 " + std::to_string(i), "", "", "", false});
    s.overlay = std::move(p);
    const Drawn d = draw(s, 80, c.h);
    EXPECT_EQ(c.h - 1 - row_starting(d, "┌"), c.want) << c.rows << " rows, h " << c.h;
    EXPECT_TRUE(d.cursor.has_value());
  }
}

// Of 24 rows, one goes to the status row and three to the empty prompt, which leaves M = 20. The
// transcript gets 18 of them; row 18 stays blank and row 19 holds the progress line. page_rows has
// to be the reduced number, as it tells the key handling how many rows are visible.
TEST(Frame, RunningTurnReservesTwoRowsForTheProgressLine) {
  TuiState s = base_state();
  add_finished_turn(s, 30, 1);
  add_running_turn(s, {{"sh", "npm test"}});
  const Drawn d = draw(s, 80, 24);  // M = 20
  EXPECT_EQ(s.page_rows, 18u);
  EXPECT_EQ(d.row(18), "");
  EXPECT_TRUE(d.row(19).starts_with(" ⠋ npm test · 1단계 · 12초")) << d.row(19);
  EXPECT_EQ(style_at(d, s.theme, 1, 19), "red");  // the key style
}

// The cases fix which text wins. A stop request beats a listed step and a waiting card; a listed
// step beats the turn's own wait reason; and the "reading" text remains when there is neither.
// Model text ("said") is no step: two commands around one such entry count as 2, and an entry of
// this kind alone gives no count. The hint on the right depends on the card, so it still offers
// the refusal while the turn is being stopped.
TEST(Frame, ProgressLineTexts) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> wait;
    bool cancelling;
    const char* card;  // "approval", "question" or none
    bool started;
    std::string left, right;
  };
  const Case cases[] = {
      {"newest listed step",
       {{"sh", "npm test"}, {"said", "봅니다"}, {"read", "package.json"}},
       "대기 중",
       false,
       nullptr,
       true,
       " ⠋ package.json · 2단계 · 12초",
       "Esc 중지"},
      {"own status",
       {},
       "러너를 기다립니다",
       false,
       nullptr,
       true,
       " ⠋ 러너를 기다립니다 · 12초",
       "Esc 중지"},
      {"nothing yet",
       {},
       std::nullopt,
       false,
       nullptr,
       false,
       " ⠋ 요청을 읽고 있습니다 · 0초",
       "Esc 중지"},
      {"only model text",
       {{"said", "봅니다"}},
       std::nullopt,
       false,
       nullptr,
       true,
       " ⠋ 요청을 읽고 있습니다 · 12초",
       "Esc 중지"},
      {"being stopped",
       {{"sh", "npm test"}},
       std::nullopt,
       true,
       "approval",
       true,
       " - 중지하는 중입니다 · 1단계 · 12초",
       "Esc 거절 · Ctrl+C 중지"},
      {"approval waits",
       {},
       std::nullopt,
       false,
       "approval",
       true,
       " ⠋ 응답 대기 · 12초",
       "Esc 거절 · Ctrl+C 중지"},
      {"question waits",
       {},
       std::nullopt,
       false,
       "question",
       true,
       " ⠋ 응답 대기 · 12초",
       "Esc 중지"},
  };
  for (const Case& c : cases) {
    TuiState s = base_state();
    TurnEntry& t = add_running_turn(s, c.steps);
    t.wait_reason = c.wait;
    t.cancel_requested = c.cancelling;
    // Without a start time the line shows 0 seconds; the turn made by the helper otherwise shows
    // 12.
    if (!c.started) t.started_at.reset();
    if (c.card && std::string_view(c.card) == "approval")
      s.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})"));
    if (c.card && std::string_view(c.card) == "question")
      s.cards.push_back(question_card(R"({"question": "어느 쪽?", "options": ["가", "나"]})"));
    const Drawn d = draw(s, 100, 40);
    // Four bytes cover the blank and the three-byte spinner sign. For the stopped turn they are "
    // - " and the first byte of the next character, which still works because starts_with compares
    // bytes.
    const size_t row = row_starting(d, c.left.substr(0, 4));
    // Row 39 is the status row and 40 means "not found", so this stops the case before d.row() is
    // asked for a row that does not exist.
    ASSERT_LT(row, 39u) << c.name << "\n" << d.text();
    const std::string text = d.row(row);
    EXPECT_TRUE(text.starts_with(c.left)) << c.name << ": " << text;
    EXPECT_TRUE(text.ends_with(c.right)) << c.name << ": " << text;
  }
}

// The offset counts lines up from the end: 0 shows the newest line, and the largest allowed value
// shows the first one. A transcript shorter than the page has no such room, so any offset becomes
// 0 and the text begins in row 0.
TEST(Frame, TranscriptScrollIsClampedAndShortTranscriptsStartAtTheTop) {
  TuiState s = base_state();
  s.transcript.emplace_back(NoticeEntry{"대화를 열었습니다"});
  s.conversation_id = 1;
  s.scroll = 1000;
  Drawn d = draw(s, 80, 24);
  EXPECT_EQ(s.scroll, 0u);
  EXPECT_EQ(d.row(0), " · 대화를 열었습니다");

  add_finished_turn(s, 40);
  s.scroll = 1000;
  d = draw(s, 80, 24);
  const uint64_t top = s.scroll;
  EXPECT_GT(top, 0u);
  EXPECT_EQ(d.row(0), " · 대화를 열었습니다") << "scrolled to the first line";
  // One line past the top must come back to exactly the same offset; a limit that is off by one
  // would pass with 1000 but show here.
  s.scroll = top + 1;
  draw(s, 80, 24);
  EXPECT_EQ(s.scroll, top);
  // No turn is running, so all of the 24 - 1 - 3 = 20 rows belong to the transcript.
  EXPECT_EQ(s.page_rows, 20u);
}

TEST(Frame, CardBodyScrollsAndIsSeenToItsEnd) {
  std::string cmd;
  // The doubled backslash puts the two characters \n into the JSON text, where a bare line break
  // inside a string would not be valid; parsing turns them into the command's 30 lines.
  for (int i = 1; i <= 30; ++i) cmd += "echo " + std::to_string(i) + "\\n";
  TuiState s = base_state();
  add_running_turn(s);
  s.cards.push_back(approval_card(R"({"detail": {"cmd": ")" + cmd + R"("}})"));
  Drawn d = draw(s, 80, 30);
  ASSERT_TRUE(s.card_drawn);
  const uint64_t body = s.card_content_rows, shown = s.card_view_rows;
  ASSERT_GT(body, shown);
  // The offset of the last page equals the number of rows hidden below the first page, so it is
  // also the number in the "more rows" note while the offset is 0.
  const uint64_t last = body - shown;
  EXPECT_FALSE(s.cards.front().read_to_end);
  EXPECT_TRUE(row_holding(d, " ↓ " + std::to_string(last) + "줄 더 · PgDn ")) << d.text();

  // Three rows further down, three fewer are hidden.
  s.cards.front().scroll = 3;
  d = draw(s, 80, 30);
  EXPECT_TRUE(row_holding(d, " ↓ " + std::to_string(last - 3) + "줄 더 · PgDn "));

  // An offset past the end is cut to the last page, and reaching that page sets read_to_end and
  // removes the note.
  s.cards.front().scroll = 1000;
  d = draw(s, 80, 30);
  EXPECT_EQ(s.cards.front().scroll, last);
  EXPECT_TRUE(s.cards.front().read_to_end);
  EXPECT_FALSE(row_holding(d, "줄 더 · PgDn"));

  // Scrolling back to the top hides the end again, but the flag records that it was once shown.
  s.cards.front().scroll = 0;
  draw(s, 80, 30);
  EXPECT_TRUE(s.cards.front().read_to_end) << "never cleared";

  // A body without hidden rows has its last page on the screen in the first frame, so no scrolling
  // is needed to set the flag.
  TuiState short_card = base_state();
  short_card.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})"));
  draw(short_card, 80, 30);
  EXPECT_TRUE(short_card.cards.front().read_to_end) << "the whole body fits";
}

// Covers the note at the right end of a card's top border: a count-down or the need to answer for
// a question, the card's place in the queue for an approval. The border is faint while a default
// answer will follow and amber where the user has to answer.
TEST(Frame, CardTitleNotes) {
  const std::string_view command_title = "이 컴퓨터에서 명령 실행을 허용하시겠습니까?";
  const size_t tw = wrap::text_width(command_title);
  struct Case {
    const char* name;
    bool question;
    std::string ask;
    seconds ago;
    size_t cards;
    size_t width;
    std::optional<std::string> note;  // none: no note on the top border
    std::string border;
  };
  // The remaining time is the timeout minus the card's age: 60 - 15 = 45, and 60 - 75 is held at
  // 0. A timeout of 1.5 counts as none given, so 90 applies. For the widths, corners and blanks
  // take 6 columns beside the title: the hint with "1/2" is 21 wide and just fits in tw + 27, at
  // tw + 26 only the 3 columns of "1/2" remain, and these need tw + 9, so tw + 8 shows no note.
  const Case cases[] = {
      {"count-down ran out", true, R"({"question": "계속?", "options": ["예"], "timeout_s": 60})",
       seconds(75), 1, 100, "Tab 으로 여기로 · 0초 뒤 기본값으로 계속", "faint"},
      {"count-down", true, R"({"question": "계속?", "options": ["예"], "timeout_s": 60})",
       seconds(15), 1, 100, "Tab 으로 여기로 · 45초 뒤 기본값으로 계속", "faint"},
      {"no timeout given", true, R"({"question": "계속?", "options": ["예"], "timeout_s": 1.5})",
       seconds(0), 1, 100, "Tab 으로 여기로 · 90초 뒤 기본값으로 계속", "faint"},
      {"must answer", true, R"({"question": "지울까요?", "options": ["예"], "must_answer": true})",
       seconds(75), 1, 100, "Tab 으로 여기로 · 응답할 때까지 대기합니다", "amber"},
      {"hint fits", false, R"({"detail": {"cmd": "ls"}})", seconds(3), 2, tw + 27,
       "Tab 으로 여기로 · 1/2", "amber"},
      {"count only", false, R"({"detail": {"cmd": "ls"}})", seconds(3), 2, tw + 26, "1/2", "amber"},
      {"no room", false, R"({"detail": {"cmd": "ls"}})", seconds(3), 2, tw + 8, std::nullopt,
       "amber"},
  };
  for (const Case& c : cases) {
    TuiState s = base_state();
    for (size_t i = 0; i < c.cards; ++i)
      s.cards.push_back(c.question ? question_card(c.ask, c.ago) : approval_card(c.ask, c.ago));
    const Drawn d = draw(s, static_cast<uint16_t>(c.width), 40);
    const size_t top = row_starting(d, "┌");
    ASSERT_LT(top, 39u) << c.name << "\n" << d.text();
    const std::string border = d.row(top);
    if (c.note) {
      EXPECT_TRUE(border.ends_with(" " + *c.note + " ┐")) << c.name << ": " << border;
    } else {
      EXPECT_TRUE(border.ends_with("──┐")) << c.name << ": " << border;
    }
    EXPECT_EQ(style_at(d, s.theme, 0, static_cast<uint16_t>(top)), c.border) << c.name;
  }
}

// At 40 x 14 the window itself is large enough, but the card's box is not drawn. The notice then
// ends in row 12, right above the status row, and no cursor is set, since there is no prompt to
// type into.
TEST(Frame, CardThatDoesNotFitLeavesANoticeAndNoInputBox) {
  TuiState s = base_state();
  add_running_turn(s);
  s.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})"));
  const Drawn d = draw(s, 40, 14);
  EXPECT_FALSE(s.card_drawn);
  EXPECT_EQ(d.cursor, std::nullopt);
  // 14 is the window's height, which row_starting returns when no row matches.
  EXPECT_EQ(row_starting(d, "───"), 14u) << "no input box";
  EXPECT_EQ(d.row(10), " 창이 작아 카드를 표시할 수 없습니다.");
  EXPECT_EQ(d.row(12), " 수 없습니다.");
  EXPECT_EQ(style_at(d, s.theme, 1, 10), "amber");
}

// The card is already five seconds old in the first frame and still dimmed, so its age alone does
// not open it for keys.
TEST(Frame, DimmedCardUntilItAcceptsKeys) {
  TuiState s = base_state();
  s.cards.push_back(approval_card(R"({"detail": {"cmd": "ls"}})", seconds(5)));
  Drawn d = draw(s, 80, 30);
  const size_t option = *row_holding(d, "1  예");
  // The style text can name a colour before the modifier, so "+dim" is searched for instead of
  // comparing the whole.
  EXPECT_NE(style_at(d, s.theme, 4, static_cast<uint16_t>(option)).find("+dim"), std::string::npos);

  // With focused_at one second in the past the same card is drawn without dimming; nothing else in
  // the state was changed.
  card_gate(s.cards.front()).focused_at = kNow - seconds(1);
  d = draw(s, 80, 30);
  EXPECT_EQ(style_at(d, s.theme, 4, static_cast<uint16_t>(*row_holding(d, "1  예"))).find("+dim"),
            std::string::npos);
  EXPECT_EQ(d.cursor, std::nullopt) << "the card holds the focus";
}

}  // namespace
}  // namespace tui::draw

namespace tui::draw {
namespace {

using namespace tui::draw::testing;

// Terminal controls, a direction override, invisible and joining marks.
const std::string kAttack =
    "\x1b]0;pwned\x07\x1b[2J\xc2\x9b"
    "31m\x7f\r\u202e\u200b\u2066\u00ad\ufeff";

// Holds for the C0 controls (line breaks too), DEL with the C1 controls, the soft hyphen,
// zero-width and joining marks, line separators and direction overrides, direction isolates, and
// the byte order mark.
bool forbidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Every text the server, the folder or the user can supply carries the
// attack.
TuiState attacked(int overlay) {
  // `overlay` picks the screen to fill: 0 the start screen, 1 the help page, 2 the picker, 3 a
  // running turn with a finished one before it and an approval card.
  const std::string a = kAttack;
  TuiState s = base_state();
  s.server = "https://orvo.example.com" + a;
  s.user = "kim" + a;
  s.project_name = "결제" + a;
  s.runner = test_runner("/srv/pay" + a, "desk" + a);
  s.model = "qwen" + a;
  // These escapes are JSON ones; parsing turns them into the real characters before the frame sees
  // them.
  s.namespace_counts = remote::json::test_support::parsed(
      R"({"graph": {"nodes": {"table": 1}}, "last_run": {"finished_at": "x\u001b[2J\u202e\u200b"}})");
  // Building the object by hand lets the raw control bytes in without escaping them for JSON
  // first.
  remote::json::Object conversation;
  conversation.put("title", remote::json::Value("제목" + a));
  conversation.put("last_state", remote::json::Value("done" + a));
  conversation.put("updated_at", remote::json::Value("\u202e\u001b]0;x\u0007" + a));
  s.folder_conversations.emplace_back(std::move(conversation));
  s.skills.push_back({"deploy" + a, "설명" + a, "[env]" + a, "team" + a, false});
  if (overlay == 1) s.overlay = HelpOverlay{};
  if (overlay == 2) {
    Picker p;
    p.title = "선택" + a;
    p.kind = PickerKind::Project;
    p.filter = "찾기" + a;
    p.rows = {{"찾기 행" + a, "세부" + a, "그룹" + a, "1", true}};
    s.overlay = std::move(p);
  }
  if (overlay == 3) {
    TurnEntry& t = add_running_turn(s, {{"sh", "npm test" + a}});
    t.text = "질문" + a;
    t.wait_reason = "대기" + a;
    remote::json::Object answer;
    remote::json::Array evidence;
    remote::json::Object ref;
    ref.put("path", remote::json::Value("src/a.ts" + a));
    evidence.emplace_back(std::move(ref));
    answer.put("evidence", remote::json::Value(std::move(evidence)));
    remote::json::Object file;
    file.put("id", remote::json::Value(uint64_t{1}));
    file.put("name", remote::json::Value("out.csv" + a));
    remote::json::Array files;
    files.emplace_back(std::move(file));
    answer.put("files", remote::json::Value(std::move(files)));
    TurnEntry done;
    done.state = "done";
    done.answer = remote::json::Value(std::move(answer));
    // The finished turn goes in front of the running one. `t` is filled before this and not used
    // after it, because an insertion can move the entries.
    s.transcript.insert(s.transcript.begin(), std::move(done));
    remote::json::Object detail;
    detail.put("cmd", remote::json::Value("rm -rf build" + a));
    detail.put("host", remote::json::Value("desk" + a));
    remote::json::Object ask;
    ask.put("detail", remote::json::Value(std::move(detail)));
    s.cards.push_back(new_card(false, 2, remote::json::Value(std::move(ask)), kNow));
  }
  return s;
}

TEST(FrameInjection, NoSuppliedTextReachesTheScreenAsAControl) {
  for (int overlay = 0; overlay <= 3; ++overlay) {
    // 200 columns include the side panel, and 80 give the narrow layout without it.
    for (const auto& [w, h] : {std::pair<uint16_t, uint16_t>{200, 60}, {80, 30}}) {
      TuiState s = attacked(overlay);
      const Drawn d = draw(s, w, h);
      std::string all;
      for (const term::Cell& c : d.buf.cells()) {
        // A cell's symbol can hold several characters, so each one is checked and not just the
        // first.
        for (const char32_t ch : utf8::decode_all(c.symbol))
          EXPECT_FALSE(forbidden(ch))
              << "U+" << std::hex << static_cast<uint32_t>(ch) << " in frame " << overlay << " at "
              << std::dec << w << "x" << h;
        all += c.symbol;
      }
      // An empty screen would pass the check above. This readable part of the supplied text has to
      // survive, which shows that controls are taken out and the rest is still drawn.
      EXPECT_NE(all.find("pwned"), std::string::npos) << overlay << ": the texts are shown";
    }
  }
}

}  // namespace
}  // namespace tui::draw
