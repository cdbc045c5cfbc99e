/*
 * Pins down where cut_diff ends its text and the exact lines built from change lists. The list
 * tests go through parse, so each case is written as the JSON it would arrive as. Malformed
 * members are among the cases, since they must shorten a line or drop it instead of failing.
 */
#include "remote/texts/changes.h"

#include <gtest/gtest.h>

#include <string>

namespace remote::changes {
namespace {

json::Value parse(std::string_view text) {
  return json::parse(text).value();
}

// The limit itself is still allowed; only a longer text is cut.
TEST(CutDiff, KeepsALimitSizedDiffWhole) {
  std::string diff(kDiffLimit, 'x');
  CutDiff cut = cut_diff(diff);
  EXPECT_EQ(cut.text.size(), kDiffLimit);
  EXPECT_FALSE(cut.truncated);
}

TEST(CutDiff, EndsOnTheLastWholeLine) {
  // The first line takes 7 bytes and the second ends at kDiffLimit - 12, so the limit falls among
  // the 30 b's and only they are dropped.
  std::string diff = "+first\n" + std::string(kDiffLimit - 20, 'a') + "\n" + std::string(30, 'b');
  CutDiff cut = cut_diff(diff);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, diff.substr(0, 7 + kDiffLimit - 20 + 1));
}

TEST(CutDiff, WithoutLineFeedNeverSplitsACharacter) {
  // "가" is three bytes; the one starting at byte limit-1 straddles the limit.
  std::string diff = std::string(kDiffLimit - 1, 'a') + "\xEA\xB0\x80" + "tail";
  CutDiff cut = cut_diff(diff);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, std::string(kDiffLimit - 1, 'a'));
  // With one-byte characters and no line feed, the cut falls exactly on the limit.
  std::string plain(kDiffLimit + 5, 'z');
  EXPECT_EQ(cut_diff(plain).text.size(), kDiffLimit);
}

TEST(Changes, GroupsDigitsByThree) {
  EXPECT_EQ(group_digits(0), "0");
  EXPECT_EQ(group_digits(999), "999");
  EXPECT_EQ(group_digits(1000), "1,000");
  EXPECT_EQ(group_digits(1234567), "1,234,567");
  // The largest uint64_t has 20 digits, so its first group holds two.
  EXPECT_EQ(group_digits(18446744073709551615ull), "18,446,744,073,709,551,615");
}

// An unknown or missing status gives the default word, binary wins over counts, and one missing or
// negative count drops both. A missing file name leaves the space after the word.
TEST(Changes, RowTexts) {
  struct Case {
    const char* entry;
    const char* row;
  } cases[] = {
      {R"({"file":"a.rs","status":"added","additions":1200,"deletions":3})",
       "추가 a.rs +1,200 \u22123"},
      {R"({"file":"b","status":"deleted","additions":0,"deletions":9})", "삭제 b +0 \u22129"},
      {R"({"file":"c","status":"written","additions":1,"deletions":0})", "작성 c +1 \u22120"},
      {R"({"file":"d","status":"renamed","additions":1,"deletions":1})", "수정 d +1 \u22121"},
      {R"({"file":"e.png","binary":true,"additions":4,"deletions":4})", "수정 e.png 이진 파일"},
      {R"({"file":"f","status":"added","additions":4})", "추가 f"},
      {R"({"file":"g","additions":-1,"deletions":2})", "수정 g"},
      {R"({"status":"added"})", "추가 "},
  };
  for (const Case& c : cases) EXPECT_EQ(row_text(parse(c.entry)), c.row) << c.entry;
}

TEST(Changes, ListCountsWhatItLeavesOut) {
  std::string files;
  for (int i = 0; i < 12; ++i) {
    files += (i ? "," : "") + std::string(R"({"file":"f)") + std::to_string(i) +
             R"(","additions":1,"deletions":0})";
  }
  // 12 entries against a limit of 10 leave 2, and "more" adds 5, hence 7 in the last line.
  auto lines = render_list(parse(R"({"files":[)" + files + R"(],"more":5})"), 10);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "수정 f0 +1 \u22120");
  EXPECT_EQ(lines[9], "수정 f9 +1 \u22120");
  EXPECT_EQ(lines[10], "외 7개");

  // A "files" that is no array gives no rows, yet "more" is still reported.
  EXPECT_EQ(render_list(parse(R"({"files":{},"more":1500})"), 10),
            std::vector<std::string>{"외 1,500개"});
  EXPECT_TRUE(render_list(parse(R"({"files":"x","more":-2})"), 10).empty());
}

}  // namespace
}  // namespace remote::changes
