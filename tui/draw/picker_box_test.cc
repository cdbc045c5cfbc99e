/*
 * Draws the picker box into an in-memory buffer and checks the text rows, the cursor and the cell
 * styles that come out. The tests build a Picker by hand or with numbered, pass it to draw_picker,
 * and read the result through Box::inner, where row 0 is the search line and the last row is the
 * footer. Styles and the title are read from the whole drawing instead, borders included.
 */
#include "tui/draw/picker_box.h"

#include <gtest/gtest.h>

#include "tui/draw/test_frame.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;

struct Box {
  Drawn d;
  // The rows inside the borders, trimmed at the right.
  std::vector<std::string> inner() const {
    std::vector<std::string> out;
    const std::vector<std::string> rows = d.rows();
    // Skips the top and bottom borders. Writing the bound as y + 1 keeps an empty drawing from
    // wrapping size() - 1 around.
    for (size_t y = 1; y + 1 < rows.size(); ++y) {
      // The border is one column but several bytes in UTF-8, so it is cut by its byte length.
      std::string r = rows[y].substr(std::string_view("│").size());
      r = r.substr(0, r.rfind("│"));
      // On a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
      // erased.
      r.erase(r.find_last_not_of(' ') + 1);
      out.push_back(r);
    }
    return out;
  }
};

Box draw_picker(const Picker& p, uint16_t w = 60, uint16_t h = 14) {
  Box b{Drawn{term::Buffer({0, 0, w, h}), std::nullopt}};
  b.d.cursor = picker_box(b.d.buf, p, view::testing::colour_theme(), b.d.buf.area());
  return b;
}

// Labels count from 1 but selected is an index from 0: numbered(25, 2) selects "대화 3". An index
// past the end is passed on unchanged.
Picker numbered(size_t n, size_t selected) {
  Picker p;
  p.title = "대화 선택";
  for (size_t i = 1; i <= n; ++i)
    p.rows.push_back({"대화 " + std::to_string(i), "", "", "", false});
  p.selected = selected;
  return p;
}

TEST(PickerBox, WindowFollowsTheSelection) {
  // 14 rows: 12 inside, the search line, the footer and 10 list rows.
  std::vector<std::string> rows = draw_picker(numbered(25, 2)).inner();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], "› 검색어를 입력하십시오");
  EXPECT_EQ(rows[1], "  대화 1");
  EXPECT_EQ(rows[3], "› 대화 3");
  EXPECT_EQ(rows[10], "  대화 10");
  EXPECT_EQ(rows[11], "화살표 이동 · Enter 선택 · Esc 닫기");

  // Index 19 is the twentieth row; with ten list rows the window has to run from 11 to 20.
  rows = draw_picker(numbered(25, 19)).inner();
  EXPECT_EQ(rows[1], "  대화 11");
  EXPECT_EQ(rows[10], "› 대화 20") << "the selected row is the last one shown";

  rows = draw_picker(numbered(25, 99)).inner();
  EXPECT_EQ(rows[10], "› 대화 25") << "past the end selects the last";
}

TEST(PickerBox, GroupHeadersWhereTheGroupChanges) {
  Picker p;
  p.title = "프로젝트 선택";
  // The third member is the group. "라" has none, and "마" is in B again after it, so B must not get
  // a second header.
  p.rows = {{"가", "", "A", "1", false},
            {"나", "", "A", "2", false},
            {"다", "", "B", "3", false},
            {"라", "", "", "4", false},
            {"마", "", "B", "5", false}};
  const std::vector<std::string> rows = draw_picker(p).inner();
  const std::vector<std::string> want = {"› 검색어를 입력하십시오",
                                         "─ A",
                                         "› 가",
                                         "  나",
                                         "─ B",
                                         "  다",
                                         "  라",
                                         "  마",
                                         "",
                                         "",
                                         "",
                                         "화살표 이동 · Enter 선택 · Esc 닫기"};
  EXPECT_EQ(rows, want);
}

TEST(PickerBox, TitleCountsRowsAndMatchingRows) {
  Picker p = numbered(12, 0);
  p.filter = "대화 1";  // 대화 1, 10, 11, 12
  Box b = draw_picker(p);
  EXPECT_TRUE(b.d.row(0).starts_with("┌ 대화 선택 ─")) << b.d.row(0);
  EXPECT_TRUE(b.d.row(0).ends_with(" 12개 중 4개 ┐")) << b.d.row(0);
  EXPECT_EQ(b.inner()[0], "› 대화 1");
  // After "› " and the filter, which is 6 columns wide.
  EXPECT_EQ(b.d.cursor, (term::Position{1 + 2 + 6, 1}));

  p = Picker{};
  p.title = "프로젝트 선택";
  p.kind = PickerKind::Project;
  p.rows = {{"결제", "", "", "1", false}};
  // Matches no row, so the create entry is the one listed, with the blanks around the typed name
  // trimmed.
  p.filter = "  새 이름 ";
  b = draw_picker(p);
  EXPECT_EQ(b.inner()[1], "› 새 프로젝트 만들기: 새 이름");
  EXPECT_TRUE(b.d.row(0).ends_with(" 1개 중 0개 ┐")) << "the create entry is not counted";
}

TEST(PickerBox, LoadingAndEmpty) {
  // The three rows are there to show that loading hides rows already present.
  Picker p = numbered(3, 0);
  p.loading = true;
  Box b = draw_picker(p);
  EXPECT_EQ(b.d.row(0).find("개 중"), std::string::npos);
  EXPECT_EQ(b.inner()[1], "불러오는 중입니다…");
  EXPECT_EQ(b.inner().back(), "화살표 이동 · Enter 선택 · Esc 닫기");
  EXPECT_EQ(b.d.cursor, (term::Position{3, 1}));

  EXPECT_EQ(draw_picker(numbered(0, 0)).inner()[1], "없습니다");
  Picker projects;
  projects.kind = PickerKind::Project;
  EXPECT_EQ(draw_picker(projects).inner()[1], "프로젝트가 없습니다. 이름을 쳐서 만듭니다");
}

TEST(PickerBox, DetailAndCurrentMarkGiveWayToTheLabel) {
  Picker p;
  p.title = "모델";
  p.rows = {{"사내 코더", "지금 쓸 수 없는 아주 긴 설명", "", "a", true},
            {"작은 것", "빠름", "", "b", true}};
  // At 20 columns the row has 16: the label side of "작은 것" takes 9 and the right part 12, so the
  // right part is dropped.
  std::vector<std::string> rows = draw_picker(p, 20).inner();
  EXPECT_EQ(rows[1], "› 사내 코더");
  EXPECT_EQ(rows[2], "  작은 것");
  rows = draw_picker(p, 40).inner();
  // The row is 36 columns (4 less than the box), the right part at its end.
  EXPECT_EQ(rows[2], "  작은 것" + std::string(15, ' ') + "빠름  ✓ 지금");
}

TEST(PickerBox, SelectedLabelStyle) {
  const Picker p = numbered(3, 1);
  Box b = draw_picker(p);
  const Theme colour = view::testing::colour_theme();
  // Column 3 is the label's first, after the border and the two-column marker. Index 1 is on row
  // 3, below the border, the search line and the first row.
  EXPECT_EQ(style_at(b.d, colour, 3, 3), "red+bold");
  EXPECT_EQ(style_at(b.d, colour, 3, 2), "");
  // Drawn without draw_picker, which always uses the colour theme; without colours the selection
  // has to show as reversed.
  Box plain{Drawn{term::Buffer({0, 0, 60, 14}), std::nullopt}};
  const Theme none = view::testing::plain_theme();
  picker_box(plain.d.buf, p, none, plain.d.buf.area());
  EXPECT_EQ(style_at(plain.d, none, 3, 3), "+reversed");
}

}  // namespace
}  // namespace tui::draw
