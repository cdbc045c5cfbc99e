/*
 * Checks the panel mostly through side_panel_lines, comparing plain texts and the styles of single
 * spans, and once through side_panel for the position on screen. The tests start from base_state,
 * change the members in question and append answers with add_answer. Blocks at the end of the
 * panel are compared from the back, so that lines above them do not matter.
 */
#include "tui/draw/side_panel.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "tui/draw/test_frame.h"
#include "tui/runner_test_support.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;
using remote::json::test_support::parsed;

// The texts include the one-column indent, which is why the expected strings start with a blank.
std::vector<std::string> texts(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const term::Line& l : lines) out.push_back(l.text());
  return out;
}

// Finds a span whose whole content equals the text; a part of a span does not match. The failure
// is recorded because the empty result would otherwise pass for an unstyled span.
std::string style_of(const TuiState& s, const term::Line& line, std::string_view text) {
  for (const term::Span& span : line.spans)
    if (span.content == text) return view::testing::style_name(span.style, s.theme);
  ADD_FAILURE() << "no span \"" << text << "\" in \"" << line.text() << "\"";
  return {};
}

// Appends at the end of the transcript, so the answer added last is the newest.
void add_answer(TuiState& s, std::string_view answer) {
  TurnEntry t;
  t.state = "done";
  t.answer = parsed(answer);
  s.transcript.emplace_back(std::move(t));
}

TEST(SidePanel, ProjectKnowledgeAndPlace) {
  TuiState s = base_state();
  s.project_name.reset();
  s.runner = test_runner("/srv/pay", "desk", remote::Mode::Ask);
  // Only document counts are given, so the summary has to say that there is no code analysis.
  s.namespace_counts = parsed(R"({"docs": {"files": 12}})");
  const std::vector<term::Line> lines = side_panel_lines(s);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{
                              " 프로젝트 선택 필요", " 문서 12개 · 코드 분석 결과 없음", "",
                              " 작업 환경", " 로컬", " /srv/pay", " 실행 권한 실행 전 승인"}));
  EXPECT_EQ(style_of(s, lines[0], "프로젝트 선택 필요"), "+bold");
  EXPECT_EQ(style_of(s, lines[6], "실행 전 승인"), "");
}

TEST(SidePanel, ModeStyleAndVirtualEnvironment) {
  TuiState s = base_state();
  s.runner = test_runner("/srv/pay", "desk", remote::Mode::Auto);
  std::vector<term::Line> lines = side_panel_lines(s);
  // Without sources or files the mode row is the last line.
  EXPECT_EQ(style_of(s, lines.back(), "전체 자동 실행"), "amber");

  // The runner stays set, yet its folder and mode must disappear once vm is on.
  s.vm = true;
  lines = side_panel_lines(s);
  EXPECT_EQ(texts(lines),
            (std::vector<std::string>{" 결제 서비스", "", " 작업 환경", " 가상 실행 환경"}));

  s.vm = false;
  s.runner_lost = "끊김";
  lines = side_panel_lines(s);
  EXPECT_EQ(style_of(s, lines[3], "로컬(끊김)"), "amber");
}

TEST(SidePanel, SourcesNewestFirstEachOnce) {
  TuiState s = base_state();
  add_answer(s,
             R"({"evidence": [{"path": "src/old/a.ts", "line": 1}, {"path": "b.ts", "line": 2}]})");
  add_answer(s, R"({"evidence": [
      {"path": "src/pay/a.ts", "line": 1}, {"path": "b.ts", "line": 2}, {"path": "c.ts", "line": 3},
      {"path": "d.ts", "line": 4}, {"kind": "doc", "title": "결제/정산 규칙"}, {"path": "f.ts", "line": 6},
      {"path": "g.ts", "line": 7}]})");
  const std::vector<std::string> t = texts(side_panel_lines(s));
  const std::vector<std::string> want = {"",           " 이 대화의 근거 8", " a.ts:1",
                                         " b.ts:2",    " c.ts:3",           " d.ts:4",
                                         " 정산 규칙", " f.ts:6",           " … 외 2개"};
  // Guards the iterator arithmetic below, which would step before begin() on a shorter list.
  ASSERT_GE(t.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(t.end() - static_cast<ptrdiff_t>(want.size()), t.end()), want);
}

TEST(SidePanel, FirstFiveGeneratedFiles) {
  TuiState s = base_state();
  std::string files;
  // Sizes are ten times the id, so each expected row ties a name to its own size. The last file of
  // the answer is expected first, and f2 and f1 fall past the limit of five.
  for (int i = 1; i <= 7; ++i)
    files += (i > 1 ? "," : "") + std::string(R"({"id": )") + std::to_string(i) +
             R"(, "name": "f)" + std::to_string(i) + R"(.csv", "size": )" + std::to_string(i * 10) +
             "}";
  add_answer(s, R"({"files": [)" + files + "]}");
  const std::vector<std::string> t = texts(side_panel_lines(s));
  const std::vector<std::string> want = {"",
                                         " 생성한 파일",
                                         " f7.csv · 70바이트",
                                         " f6.csv · 60바이트",
                                         " f5.csv · 50바이트",
                                         " f4.csv · 40바이트",
                                         " f3.csv · 30바이트",
                                         " /files 로 다운로드"};
  ASSERT_GE(t.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(t.end() - static_cast<ptrdiff_t>(want.size()), t.end()), want);
}

TEST(SidePanel, LongTitleWrapsAndThePanelIsCutAtItsHeight) {
  TuiState s = base_state();
  s.project_name = "아주 긴 이름을 가진 프로젝트 하나와 또 다른 프로젝트의 이야기";
  std::string evidence;
  for (int i = 0; i < 10; ++i)
    evidence +=
        (i ? "," : "") + std::string(R"({"path": "f)") + std::to_string(i) + R"(", "line": 1})";
  add_answer(s, R"({"evidence": [)" + evidence + "]}");
  const std::vector<term::Line> lines = side_panel_lines(s);
  // The indent and the words up to "또" fill exactly 39 columns, so the next word has to wrap.
  EXPECT_EQ(lines[0].text(), " 아주 긴 이름을 가진 프로젝트 하나와 또");
  EXPECT_EQ(lines[1].text(), " 다른 프로젝트의 이야기");
  for (const term::Line& l : lines) EXPECT_LE(l.width(), 39u) << l.text();

  // The sources block alone needs nine lines (blank, heading, six labels, the rest count), so
  // eight rows force a cut.
  term::Buffer buf({0, 0, 160, 8});
  side_panel(buf, s, 0, 0, 160, 8);
  const std::vector<std::string> rows = buf.rows();
  for (size_t y = 0; y < 8; ++y) {
    EXPECT_EQ(buf.at(119, static_cast<uint16_t>(y)).symbol, "│");
    // After the separator come the blank column, the line with its own indent, and padding up to
    // 39 columns.
    EXPECT_EQ(rows[y].substr(rows[y].find("│") + std::string_view("│").size()),
              " " + lines[y].text() + std::string(39 - lines[y].width(), ' '));
  }
}

}  // namespace
}  // namespace tui::draw
