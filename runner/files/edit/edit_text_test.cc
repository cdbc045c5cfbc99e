/*
 * Checks edit_text from the outside, by a table of texts with the exact result or exact message
 * each must give, and by one longer case for the hint added to a failed search. The table fixes
 * the rung that found the place as well as the text, so an edit that comes out right by a looser
 * rung than intended still fails.
 */
#include "runner/files/edit/edit_text.h"

#include <gtest/gtest.h>

#include "runner/files/edit/ladder.h"

namespace remote::edit {
namespace {

// An empty `how` marks a case that must be refused; `count` is then not looked at.
struct EditCase {
  const char* name;
  std::string text, old_text, new_text;
  bool all;
  std::string want;  // the new text, or the message when `how` is empty
  std::string_view how;
  uint64_t count = 1;
};

class EditTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTextTest, Edits) {
  const EditCase& c = GetParam();
  auto e = edit_text(c.text, c.old_text, c.new_text, c.all);
  if (c.how.empty()) {
    // ASSERT, not EXPECT: calling error() on a std::expected that holds a value is undefined, so
    // the test must stop here.
    ASSERT_FALSE(e) << e->text;
    EXPECT_EQ(e.error(), c.want);
    return;
  }
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->text, c.want);
  EXPECT_EQ(e->how, c.how);
  EXPECT_EQ(e->count, c.count);
}

// Written out again because the constants in edit_text.cc are local to that file; a changed
// wording has to be changed here too. It is a std::string so that cases can append a hint with +.
const std::string kNotFound =
    "old_string 을 파일에서 찾지 못했습니다. 공백과 들여쓰기까지 그대로 맞아야 합니다";
const std::string kUnchanged =
    "바꿀 것이 없습니다: 이 고치기로는 파일이 그대로입니다. 줄 끝은 파일을 따릅니다. 줄 끝을 "
    "바꾸려면 old_string 이나 new_string 에 \\r 을 직접 쓰세요";

// In AddedLineTakesThePlacesEnding the file has three LF and two CRLF, but the matched "a\r\nb"
// holds only a CRLF, so the added "mid" ends in CRLF. In FoldedToItself the straight quotes match
// the curly ones, and the new text puts the same curly ones back, hence the refusal. The last
// argument turns each case's name into a test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTextTest,
    ::testing::Values(
        // LF in old finds a CRLF block; kept and added lines end in CRLF.
        EditCase{"ExactAcrossCrlf", "a\r\nb\r\nc\r\n", "b\n", "B\nB2\n", false,
                 "a\r\nB\r\nB2\r\nc\r\n", kRungExact},
        EditCase{"SubstringOfALine", "let x = 1;\n", "x = 1", "x = 2", false, "let x = 2;\n",
                 kRungExact},
        // Added lines take the ending that dominates the place, not the file.
        EditCase{"AddedLineTakesThePlacesEnding", "x\nx\nx\na\r\nb\r\n", "a\nb", "a\nmid\nb", false,
                 "x\nx\nx\na\r\nmid\r\nb\r\n", kRungExact},
        EditCase{"EmptyNewDeletes", "a\r\nb\r\nc\r\n", "b\r\n", "", false, "a\r\nc\r\n",
                 kRungExact},
        EditCase{"ShapesFolded", "say(“hi”) – ok\n", "say(\"hi\") - ok", "say(\"bye\") - ok", false,
                 "say(\"bye\") - ok\n", kRungShapes},
        EditCase{"TrailingBlanks", "x  \ny \r\nz\n", "x\ny\n", "X\nY\n", false, "X\nY\r\nz\n",
                 kRungLineEnds},
        // Four blanks in the file, none in old: they stay before the first line.
        EditCase{"Indentation", "f {\n    a();\n    b();\n}\n", "a();\nb();", "c();\n    d();",
                 false, "f {\n    c();\n    d();\n}\n", kRungIndent},
        EditCase{"IndentationFromABlankStart", "f {\n        a();\n        b();\n}\n",
                 " a();\n b();", "  c();\n  d();", false, "f {\n  c();\n  d();\n}\n", kRungIndent},
        EditCase{"OneLineNeverByIndentation", "    foo bar\n", "foo  bar", "x", false,
                 kNotFound + "\n\n파일에서 가장 가까운 줄:\n    1\t    foo bar", ""},
        EditCase{"LineEndsOnly", "a\r\nb\r\n", "a\r\n", "a\n", false, "a\nb\r\n",
                 kRungLineEndsOnly},
        EditCase{"LineEndsOnlyNeedsTheFilesBytes", "a\r\nb", "a\nb", "a\r\nb", false,
                 "바꿀 것이 없습니다: 파일의 줄 끝이 이미 그렇습니다", ""},
        // In neither form in the file: not found, not "already so".
        EditCase{"LineEndsOnlyAbsent", "a\r\nb", "zz\r\n", "zz\n", false, kNotFound, ""},
        EditCase{"TwoPlaces", "x = 1\nx = 1\n", "x = 1", "x = 2", false,
                 "old_string 이 2곳에 맞습니다. 한 곳이어야 합니다. 앞뒤 줄을 더 넣어 한 곳만 맞게 "
                 "하거나, 모두 바꾸려면 replace_all=true 로 부르세요",
                 ""},
        EditCase{"TwoPlacesAll", "x = 1\nx = 1\n", "x = 1", "x = 2", true, "x = 2\nx = 2\n",
                 kRungExact, 2},
        EditCase{"FoldedToItself", "say “hi”\n", "say \"hi\"", "say “hi”", false, kUnchanged, ""},
        EditCase{"SameTexts", "a", "a", "a", false,
                 "바꿀 것이 없습니다: old_string 과 new_string 이 같습니다", ""},
        EditCase{"EmptyOld", "a", "", "b", false,
                 "old_string 이 비었습니다. 새 파일을 만들거나 통째로 덮어쓰려면 write_file 을 "
                 "쓰세요",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The outer two lines match and only "beta 2" differs from the file's "beta two". The hint must
// quote the file's lines, not those of the old text, numbered from 1 and set off by a tab.
TEST(EditText, NotFoundCarriesTheHint) {
  auto e =
      edit_text("alpha one\nbeta two\ngamma three\n", "alpha one\nbeta 2\ngamma three", "x", false);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), kNotFound +
                           "\n\n파일에서 가장 가까운 줄:\n    1\talpha one\n    2\tbeta two\n"
                           "    3\tgamma three");
}

}  // namespace
}  // namespace remote::edit
