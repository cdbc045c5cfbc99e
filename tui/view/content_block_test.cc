/*
 * Checks the rows that single content blocks produce, and with them the file and change lines of a
 * whole answer, which come from tui/view/files.h. Most cases compare plain text; the last test
 * compares styles as well.
 */
#include "tui/view/content_block.h"

#include <gtest/gtest.h>

#include "tui/view/files.h"
#include "tui/view/test_view.h"

namespace tui::view {
namespace {

using Rows = std::vector<std::string>;

// Renders one block into fresh lines, so the leading blank in the expected rows comes from the
// block itself.
Rows block(std::string_view json, size_t width = 60) {
  Lines lines;
  render_content_block(lines, testing::parse(json), testing::colour_theme(), width);
  return testing::texts(lines);
}

TEST(ContentBlock, ByType) {
  struct Case {
    std::string json;
    Rows rows;
  };
  // The first two cases expect no rows at all, while a known type without content, such as the
  // list without items, still leaves its blank line.
  const Case cases[] = {
      {R"({"type":"chart"})", {}},
      {R"({"type":3,"text":"x"})", {}},
      {R"({"type":"list"})", {""}},
      {R"({"type":"list","items":["**a**",{"text":"b"}]})", {"", "   • a", "   • b"}},
      {R"({"type":"paragraph","text":"# 제목\n본문"})", {"", "   제목", "   본문"}},
      {R"({"type":"path","node":"endpoint:ANY /api/x"})",
       {"", "   경로 API /api/x · 웹 화면에서 볼 수 있습니다"}},
      {R"({"type":"view","title":"의존","rows":[]})",
       // The " · " stays even without a scope (its blank ends the row).
       {"", "   연결 보기 의존 ·", "   웹 화면의 연결 탭에서 그림을 봅니다"}},
      {R"({"type":"view","title":"t","scope":"s","rows":[["서비스",3]],"handover":{}})",
       {"", "   연결 보기 t · s", "   종류    수", "   ──────  ──", "   서비스  3 ",
        "   단계별 내용은 /save 로 Markdown 파일을 받아 봅니다"}},
      {R"({"type":"table","head":["a","b"],"rows":["x",["1","2"]]})",
       {"", "   a  b", "   ─  ─", "       ", "   1  2"}},  // the string: an empty row
  };
  for (const auto& c : cases) EXPECT_EQ(block(c.json), c.rows) << c.json;
}

TEST(ContentBlock, NarrowWidthLaysTablesOutForNoColumns) {
  // Width 3 is caught by the lower bound and width 4 leaves 4 - 4 = 0, so both tables are laid out
  // for 0 columns.
  EXPECT_EQ(block(R"({"type":"table","head":["a"],"rows":[["1"]]})", 3),
            block(R"({"type":"table","head":["a"],"rows":[["1"]]})", 4));
}

// Files and changes go into the same lines in this order, so an empty result means that neither
// added anything.
Rows files(std::string_view answer) {
  Lines lines;
  render_files(lines, testing::parse(answer), testing::colour_theme(), 104);
  render_change_list(lines, testing::parse(answer), testing::colour_theme(), 104);
  return testing::texts(lines);
}

TEST(FilesAndChanges, Lines) {
  EXPECT_TRUE(files(R"({})").empty());
  EXPECT_TRUE(files(R"({"files":[]})").empty());
  // A size that is not whole reads as 0, whereas a negative one is printed as it stands. The
  // direction mark and the bell in the last name come out as visible escapes.
  EXPECT_EQ(files(R"({"files":[{"name":"a.txt","size":1234},{"name":"b","size":2.5},
                                {"name":"c\u202e\u0007","size":-5}]})"),
            (Rows{"", "   파일  a.txt · 1234바이트 · /files 로 지금 폴더에 다운로드",
                  "   파일  b · 0바이트 · /files 로 지금 폴더에 다운로드",
                  "   파일  c\\u{202E}\\u{0007} · -5바이트 · /files 로 지금 폴더에 다운로드"}));
  // An empty object still counts as changes and brings the /diff hint.
  EXPECT_EQ(files(R"({"changes":{}})"), (Rows{"", "   ", "   /diff <파일> 로 변경 내용을 봅니다"}));
}

TEST(FilesAndChanges, NameIsBoldAndTheRestMuted) {
  const Theme theme = testing::colour_theme();
  Lines lines;
  render_files(lines, testing::parse(R"({"files":[{"name":"a.txt","size":1}]})"), theme, 104);
  // Row 0 is the blank line, so the file is in row 1. The indentation carries no style and stands
  // outside the marks.
  EXPECT_EQ(testing::styled(lines[1], theme),
            "   «muted|파일  »«+bold|a.txt»«muted| · 1바이트 · /files 로 지금 폴더에 다운로드»");
}

}  // namespace
}  // namespace tui::view
