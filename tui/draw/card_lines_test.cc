/*
 * Feeds cards parsed from short JSON texts to the line builders and compares the plain text of the
 * rows, with span styles checked where they carry meaning. Cards arrive at the fixed time kT0 and
 * the current time is passed in, so count-downs and readiness do not depend on the real clock.
 * Choice rows are mostly tested with a hand-made ChoiceView, which allows states to be set without
 * driving the gate; one test checks how that view is taken from a gate. Large widths keep texts on
 * one row, small ones force wrapping.
 */
#include "tui/draw/card_lines.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "tui/cards/card.h"
#include "tui/gate/guard.h"
#include "tui/term/width.h"

namespace tui::draw {
namespace {

using remote::json::test_support::parsed;
using std::chrono::seconds;

// Used both as the arrival time of the cards and as the base to which tests add the seconds
// waited.
const Instant kT0 = Instant{} + std::chrono::hours(1);

// The lookup gives a UTF-8 locale in both cases and differs just in the colour variables, so the
// marks in the expected texts do not hang on the machine's own settings.
Theme theme(bool colour) {
  return detect_theme([colour](std::string_view name) -> std::optional<std::string> {
    if (name == "LANG") return "C.UTF-8";
    if (name == "COLORTERM" && colour) return "truecolor";
    if (name == "NO_COLOR" && !colour) return "";
    return std::nullopt;
  });
}

// The style of the span that holds `text` (a default style when none does).
term::Style style_of(const term::Line& line, std::string_view text) {
  // The first span that contains the text wins, so a short text such as "예" must be looked up in
  // the right row.
  for (const term::Span& s : line.spans)
    if (s.content.find(text) != std::string::npos) return s.style;
  // ADD_FAILURE marks the test as failed but lets it run on, hence the default style returned
  // below.
  ADD_FAILURE() << "no span \"" << text << "\" in \"" << line.text() << "\"";
  return {};
}

std::vector<std::string> texts(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const term::Line& l : lines) out.push_back(l.text());
  return out;
}

Card question(std::string_view ask) {
  return new_card(true, 1, parsed(ask), kT0);
}
Card approval(std::string_view ask) {
  return new_card(false, 1, parsed(ask), kT0);
}

// Covers the branches of the wait line and the limits of the count-down. A limit of 1.5 is not an
// integer and counts as 90, while -5 is kept as given and shows 0 seconds left. At width 200 each
// text stays on one row, so the expected lists hold one entry per paragraph.
TEST(CardBody, QuestionWaitLines) {
  const Theme t = theme(false);
  struct Case {
    const char* name;
    const char* ask;
    int waited_s;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"must answer",
       R"({"question":"지울까요?","must_answer":true,"timeout_s":30})",
       0,
       {"지울까요?", "되돌리기 어렵거나 조직 밖으로 나가는 작업이므로 응답할 때까지 대기합니다."}},
      {"fraction counts as 90",
       R"({"question":"q","timeout_s":1.5,"default":"예"})",
       0,
       {"q", "약 90초 안에 응답이 없으면 '예' 로 계속합니다."}},
      {"absent counts as 90",
       R"({"question":"q"})",
       10,
       {"q", "약 80초 안에 응답이 없으면 '' 로 계속합니다."}},
      {"negative stays negative",
       R"({"question":"q","timeout_s":-5})",
       0,
       {"q", "약 0초 안에 응답이 없으면 '' 로 계속합니다."}},
      {"never below zero",
       R"({"question":"q","timeout_s":90})",
       200,
       {"q", "약 0초 안에 응답이 없으면 '' 로 계속합니다."}},
      {"project choice",
       R"({"kind":"project_pick","question":"어느 프로젝트?"})",
       0,
       {"어느 프로젝트?"}},
      {"scope",
       R"({"kind":"scope","question":"범위?"})",
       0,
       {"범위?",
        "선택할 때까지 대기합니다. 자동으로 선택하지 않습니다. 선택하면 해당 범위로 새 "
        "요청을 생성해 응답을 표시합니다."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(card_body_lines(question(c.ask), t, 200, kT0 + seconds(c.waited_s))), c.want);
  }

  // With questions in the detail, the wait text depends on the current question: index 0 has
  // multiple set and gets the text about several numbers.
  Card several = question(R"({"kind":"ask","detail":{"questions":[
      {"question":"a?","multiple":true},{"question":"b?"}]}})");
  EXPECT_EQ(texts(card_body_lines(several, t, 200, kT0))[1],
            "응답할 때까지 대기합니다. 여러 개를 선택하려면 기타 입력에 번호를 쉼표로 구분해 "
            "입력합니다.");
  // Two questions exist, so index 5 must not be read and the single-choice text is expected.
  several.question_index = 5;  // past the end
  EXPECT_EQ(texts(card_body_lines(several, t, 200, kT0))[1],
            "응답할 때까지 대기합니다. 선택지에 없으면 기타 입력에 입력합니다.");
}

// An empty detail still yields a command row with its label, the blank row and a header with empty
// fields. The header row starts at its first dot since wrapping drops the blanks before it.
TEST(CardBody, ApprovalWithoutDetail) {
  const Theme t = theme(false);
  EXPECT_EQ(texts(card_body_lines(approval("{}"), t, 200, kT0)),
            (std::vector<std::string>{
                "명령      ", "",
                "·  · 실행 권한: . 모델의 설명이 아니라 실제로 실행할 명령입니다. 응답할 때까지 "
                "대기합니다."}))
      << "a wrapped row drops its leading blanks";
}

TEST(CardBody, CommandRowsAtSeveralWidths) {
  const Theme t = theme(true);
  // The tab is drawn as a one-column mark: 3 for git, 1 for the tab, 7 for the next word with its
  // blank and 89 letters make 100.
  const std::string cmd = "git\tcommit " + std::string(89, 'x');  // 100 columns with the tab
  remote::json::Object detail = parsed(R"({"host":"desk","shell":"sh","mode":"ask"})").as_object();
  detail.put("cmd", cmd);
  remote::json::Object ask;
  ask.put("detail", std::move(detail));
  const Card card = new_card(false, 1, remote::json::Value(std::move(ask)), kT0);
  for (size_t width : {60u, 40u, 24u}) {
    SCOPED_TRACE(width);
    const std::vector<term::Line> lines = card_body_lines(card, t, width, kT0);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].text().starts_with("명령      git" + t.tab_mark)) << lines[0].text();
    size_t rows = 0;
    // Counts command rows up to the first empty one. This card has no warning, note or folder, so
    // the command starts at index 0 and rows ends up as the index of the blank line before the
    // header.
    for (const term::Line& line : lines) {
      const std::string text = line.text();
      if (text.empty()) break;
      ++rows;
      EXPECT_LE(term::text_width(text), width) << text;
      if (rows > 1) {
        EXPECT_TRUE(text.starts_with(std::string(10, ' '))) << text;
      }
      EXPECT_EQ(line.spans.front().style, t.muted_style()) << "the prefix is muted";
    }
    // With ten columns taken by the prefix, width 60 needs at least 100 / 50 = 2 rows, width 40 at
    // least 3 and width 24 at least 7.
    EXPECT_GE(rows, 100 / (width - 10)) << "every part of the command is shown";
    EXPECT_TRUE(lines[rows].spans.empty()) << "a blank line before the header";
    EXPECT_TRUE(lines[rows + 1].text().starts_with("desk · sh ·")) << lines[rows + 1].text();
  }
}

// An empty line inside a mail is kept as a row with just the ten-blank prefix; it is not dropped
// and gets no line-end mark.
TEST(CardBody, MailBodyKeepsItsEmptyLine) {
  const Theme t = theme(false);
  const std::vector<std::string> lines = texts(card_body_lines(
      approval(R"({"detail":{"kind":"mail","cmd":"안녕\n\n끝","account":"me"}})"), t, 60, kT0));
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"메일      안녕", std::string(10, ' '),
                                      std::string(10, ' ') + "끝"}));
}

// One card sets off nearly every optional part, which fixes their order in the body. The secret
// warning brings the blank row after it, the build command brings its note, and the option to keep
// allowing brings the rule text.
TEST(CardBody, WarningsNotesPlaceAndRuleText) {
  const Theme t = theme(false);
  const Card card = approval(R"({"options":["이 명령은 계속 허용"],"detail":{
      "cmd":"make build","cwd":"/srv/app","op":"append","content":"x","lines":1,"bytes":1,
      "secret_like":true,"secret_why":"토큰 같음"}})");
  const std::vector<std::string> lines = texts(card_body_lines(card, t, 200, kT0));
  const std::vector<std::string> want = {
      "! 토큰 같음.",
      "",
      "명령      make build",
      std::string(10, ' ') + "이어 쓸 내용 (1줄, 1바이트)",
      std::string(10, ' ') + "x",
      "작업 위치 /srv/app",
      "",
      "·  · 실행 권한: . 모델의 설명이 아니라 실제로 실행할 명령입니다. 응답할 때까지 대기합니다.",
      "빌드 도구는 저장소의 설정에 적힌 명령을 실행합니다.",
      "'계속 허용'은 이 명령의 앞부분(예: git push *)을 이 계정·폴더의 권한 규칙으로 저장해, 같은 "
      "종류의 명령은 다시 묻지 않습니다. 설정 > 로컬 폴더의 권한 규칙에서 지웁니다.",
  };
  EXPECT_EQ(lines, want);

  const Card no_rule = approval(R"({"detail":{"cmd":"ls","system_change":"설치"}})");
  const std::vector<std::string> plain = texts(card_body_lines(no_rule, t, 200, kT0));
  EXPECT_EQ(plain[0],
            "! 이 컴퓨터에 프로그램을 설치하거나 시스템을 바꾸는 명령입니다(설치). 계속 "
            "허용으로 기억할 수 없습니다.");
  // This card does not offer the saving choice, so the rule text must be missing from each row.
  for (const std::string& line : plain) EXPECT_EQ(line.find("'계속 허용'은"), std::string::npos);
  EXPECT_EQ(texts(card_body_lines(approval(R"({"detail":{"cmd":"ls"}})"), t, 200, kT0))[0],
            "명령      ls")
      << "no warning, no leading empty line";
}

TEST(CardChoices, LockedApprovalDimsTheAllowRows) {
  const Theme t = theme(true);
  Card card = approval(R"({"options":["이 명령은 계속 허용"],"detail":{"cmd":"ls"}})");
  // The card's selection is left as created, on the first row. While locked that row is dimmed and
  // shows no mark, although the view is focused and ready.
  ChoiceView v{.notice = {}, .focused = true, .ready = true, .locked = true};
  const std::vector<term::Line> lines = card_choice_lines(card, t, 120, v);
  EXPECT_EQ(texts(lines),
            (std::vector<std::string>{
                "", "   1  예  (명령을 끝까지 본 뒤 고릅니다)", "   2  예, 규칙 저장 후 계속 허용",
                "   3  아니오", "   4  기타 입력(아니오로 응답하고 다른 지시 입력)", "",
                "명령을 끝까지 넘겨 보면(PgDn) 허용할 수 있습니다 · Esc 거절"}));
  // Both allow rows are dimmed, but the refusal keeps the default style, so it can be told apart
  // while the command is unread.
  EXPECT_EQ(style_of(lines[1], "예"), t.muted_style());
  EXPECT_EQ(style_of(lines[2], "예, 규칙 저장 후 계속 허용"), t.muted_style());
  EXPECT_EQ(style_of(lines[3], "아니오"), term::Style());

  v.locked = false;
  // Lifting the lock alone brings the mark and the red label back on the same row; taking
  // readiness away then removes the mark.
  const std::vector<term::Line> open = card_choice_lines(card, t, 120, v);
  EXPECT_EQ(open[1].text(), " › 1  예");
  EXPECT_EQ(style_of(open[1], "예").fg, t.red);
  v.ready = false;
  EXPECT_EQ(card_choice_lines(card, t, 120, v)[1].text(), "   1  예") << "no mark before ready";
}

TEST(CardChoices, DefaultsNotesTypingAndHints) {
  const Theme t = theme(false);
  Card card = question(R"({"options":["가","나"],"default":"나"})");
  // Selected index 1 is the second option, which is also the default, so mark and default tag meet
  // on one row.
  card.question_gate->selected = 1;
  // The bell character must come out as a visible escape before the cursor bar.
  card.question_gate->text = "직접\x07";
  ChoiceView v{.notice = {}, .focused = true, .ready = true, .locked = false, .typing = true};
  const std::vector<term::Line> lines = card_choice_lines(card, t, 120, v);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{
                              "", "   1  가", " › 2  나  [기본]", "   3  기타 입력(직접 적기)",
                              " › 응답: 직접\\u{0007}▏", "", "Enter 로 보내기 · Esc 는 선택지로"}));
  EXPECT_EQ(style_of(lines[2], "나"), term::Style().add_modifier(term::mod::kReversed))
      << "without colour the marked label is reversed";

  Card must = question(R"({"options":["가"],"must_answer":true})");
  // Width 40 is too narrow for the must-answer note, so it takes a second row without a further "!
  // ".
  const std::vector<std::string> must_lines = texts(card_choice_lines(must, t, 40, ChoiceView{}));
  EXPECT_TRUE(must_lines[1].starts_with("! 되돌리기 어렵거나")) << must_lines[1];
  EXPECT_TRUE(must_lines[2].starts_with("  ")) << "the note continues two blanks in";

  struct Hint {
    ChoiceView view;
    const char* ask;
    bool approval_card;
    std::string want;
  };
  // Each entry reaches a different branch of the key hints. The must-answer question and the mail
  // approval get the wording without numbers, which comes from the gate's mode and not from the
  // view.
  const Hint hints[] = {
      {ChoiceView{}, "{}", true, "Tab 으로 이 카드로(지금 키는 입력 칸으로 갑니다) · Esc 거절"},
      {ChoiceView{.notice = "너무 일찍"}, R"({"kind":"project_pick"})", false,
       "너무 일찍 · Esc 취소"},
      {ChoiceView{.notice = {}, .focused = true}, "{}", false,
       "잠시 뒤 고를 수 있습니다(그 전에 누른 키는 입력 칸으로 갑니다) · Tab 으로 입력 칸으로"},
      {ChoiceView{.notice = {}, .focused = true, .ready = true}, R"({"must_answer":true})", false,
       "화살표로 선택하고 잠시 읽은 뒤 Enter(번호 없음) · Tab 입력 칸으로 · Esc 중지"},
      {ChoiceView{.notice = {}, .focused = true, .ready = true}, "{}", false,
       "화살표·번호로 선택하고 잠시 읽은 뒤 Enter · Tab 입력 칸으로 · Esc 중지"},
      {ChoiceView{.notice = {}, .focused = true, .ready = true, .locked = false, .typing = true},
       "{}", true, "Enter 로 보내면 이 명령은 거절되고 적은 글이 다음 지시로 갑니다 · Esc 거절"},
      {ChoiceView{.notice = {}, .focused = true, .ready = true}, R"({"detail":{"kind":"mail"}})",
       true,
       "화살표로 선택하고 잠시 읽은 뒤 Enter(번호 없음) · Tab 입력 칸으로 · Esc 거절 · 시간이 "
       "지나도 넘어가지 않습니다"},
  };
  for (const Hint& h : hints) {
    const Card c = h.approval_card ? approval(h.ask) : question(h.ask);
    // The hint is the last paragraph, and at width 400 it fits on one row, so the last line holds
    // all of it.
    EXPECT_EQ(card_choice_lines(c, t, 400, h.view).back().text(), h.want);
  }
}

// The prefix of row 10 takes 7 columns, which leaves 7 of 14 for a label that is longer than that.
// Its continuation must start in column 6, as for one-digit rows.
TEST(CardChoices, TwoDigitNumbersAndNarrowWrapping) {
  const Theme t = theme(false);
  std::string options;
  for (int i = 1; i <= 11; ++i)
    options += (i > 1 ? "," : "") + std::string("\"긴 선택지 이름 ") + std::to_string(i) + "\"";
  const Card card = question("{\"options\":[" + options + "]}");
  const std::vector<std::string> lines = texts(card_choice_lines(card, t, 14, ChoiceView{}));
  bool saw_ten = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("   10  ")) continue;
    saw_ten = true;
    EXPECT_TRUE(lines[i + 1].starts_with("      ") && lines[i + 1][6] != ' ')
        << "continuation rows six blanks in: " << lines[i + 1];
  }
  // Without this check the test would pass even if no tenth row had been found.
  EXPECT_TRUE(saw_ten);
}

// Walks through the 16 combinations of the flags, each without and with the early-press notice, at
// three widths. None may need more rows than the measured height, or the box would change size
// between states.
TEST(CardChoices, HeightCoversEveryState) {
  const Theme t = theme(true);
  for (size_t width : {20u, 40u, 80u}) {
    Card card =
        approval(R"({"options":["이 명령은 계속 허용"],"detail":{"cmd":"ls","kind":"mail"}})");
    // The long text must be set before measuring, since the height counts the typed row with the
    // text the gate holds at that moment.
    card.approval_gate->gate.text = std::string(120, 'w');
    const size_t height = card_choice_height(card, t, width);
    for (int bits = 0; bits < 16; ++bits) {
      ChoiceView v{.notice = {},
                   .focused = bool(bits & 1),
                   .ready = bool(bits & 2),
                   .locked = bool(bits & 4),
                   .typing = bool(bits & 8)};
      EXPECT_LE(card_choice_lines(card, t, width, v).size(), height);
      v.notice = std::string(gate::kEarlyPressMessage);
      EXPECT_LE(card_choice_lines(card, t, width, v).size(), height);
    }
  }
}

TEST(CardChoices, ViewFromTheGate) {
  Card card = approval(R"({"detail":{"cmd":"ls"}})");
  // A reference into the card, so each change made through it shows in the next choice_view call.
  gate::Gate& g = card_gate(card);
  g.message = gate::kEarlyPressMessage;
  EXPECT_EQ(choice_view(card, kT0).notice, std::string(gate::kEarlyPressMessage));
  EXPECT_TRUE(choice_view(card, kT0).locked);
  g.focused_at = kT0;
  // Readiness begins 800 milliseconds after focus: 799 is too early, 800 is enough.
  EXPECT_FALSE(choice_view(card, kT0 + std::chrono::milliseconds(799)).ready);
  EXPECT_TRUE(choice_view(card, kT0 + std::chrono::milliseconds(800)).ready);
  // The lock follows read_to_end and not the time, so it is lifted here even at kT0, when the card
  // is not yet ready.
  card.read_to_end = true;
  EXPECT_FALSE(choice_view(card, kT0).locked);
}

TEST(ConsentBox, LinesKeysAndNarrowWidth) {
  const Theme t = theme(false);
  ConsentRecord r{
      .key = "k", .model_label = "외부 모델", .destination = "회사 밖", .folder = "~/app"};
  EXPECT_EQ(texts(consent_box_lines(r, t, 200, true)),
            (std::vector<std::string>{"모델: 외부 모델", "전송 대상: 회사 밖",
                                      "전송 내용: 질문, 대화 내용, 로컬 폴더(~/app)에서 읽은 파일 "
                                      "내용, 명령 실행 결과",
                                      "동의한 모델은 같은 작업 환경에서 다시 확인하지 않습니다.",
                                      "y 또는 1 전송 · n, 2 또는 Enter 취소"}));
  // Without a folder the notice names the virtual environment on the server as the source of the
  // files.
  r.folder.reset();
  // Width 6 less 4 gives 2, which the floor raises to 8; rows are therefore checked against 8 and
  // not 6. The last key text wraps, and its final part carries the two-blank indent.
  const std::vector<std::string> narrow = texts(consent_box_lines(r, t, 6, false));
  EXPECT_EQ(narrow.back(), "  취소");
  for (const std::string& line : narrow) EXPECT_LE(term::text_width(line), 8u) << line;
  EXPECT_EQ(
      texts(consent_box_lines(r, t, 200, false))[2],
      "전송 내용: 질문, 대화 내용, 서버 내 가상 실행 환경에서 읽은 파일 내용, 명령 실행 결과");
}

}  // namespace
}  // namespace tui::draw
