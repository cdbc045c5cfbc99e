#include "remote/texts/skipped.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/json/json.h"

namespace remote::skipped {
namespace {

json::Value summary(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [name, value] : members) o.put(name, value);
  return o;
}

TEST(SearchNote, PartsAndFirstPath) {
  EXPECT_EQ(search_note({}), std::nullopt);
  SkippedFiles record;
  record.add_large("/w/app.log");
  record.add_binary("/w/a.png");
  record.add_binary("/w/b.png");
  EXPECT_EQ(
      search_note(record),
      "[검색은 글자 파일의 내용만 본다. 이 범위에서 보지 않은 파일: 바이너리(xlsx·pdf·이미지 등) "
      "2개, 2MB 넘는 파일 1개 (예: /w/app.log). 파일이 없다고 판단하지 말고 파일 이름·폴더는 "
      "sh 의 ls·find 로 본다]");
  SkippedFiles large_only{std::nullopt, 0, 3};
  EXPECT_EQ(
      search_note(large_only),
      "[검색은 글자 파일의 내용만 본다. 이 범위에서 보지 않은 파일: 2MB 넘는 파일 3개. 파일이 "
      "없다고 판단하지 말고 파일 이름·폴더는 sh 의 ls·find 로 본다]");
}

TEST(SummaryNote, PresentAndPastForms) {
  EXPECT_EQ(note_present(summary({{"big", 1}, {"euckr", 1000}})),
            " 1MB 초과 파일 1개는 제외합니다. EUC-KR 파일 1,000개는 UTF-8로 변환해 업로드합니다.");
  EXPECT_EQ(
      note_past(summary({{"big", 2}, {"not_utf8", 3}, {"large", 4}})),
      " 1MB 초과 파일 2개, 인코딩을 인식할 수 없는 파일 3개는 제외했습니다. 3MB 초과 파일 4개는 "
      "업로드했지만 분석에서는 제외됩니다.");
  EXPECT_EQ(note_present(summary({{"large", 4}})),
            " 3MB 초과 파일 4개는 업로드하지만 분석에서는 제외됩니다.");
  // Zero, text, negative and fractional counts are absent.
  EXPECT_EQ(note_present(summary({{"large", 0}, {"big", "5"}, {"euckr", -1}, {"not_utf8", 1.5}})),
            "");
  EXPECT_EQ(note_present(json::Object{}), "");
}

TEST(GroupThousands, Groups) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(1000000), "1,000,000");
  EXPECT_EQ(group_thousands(UINT64_MAX), "18,446,744,073,709,551,615");
}

TEST(BinaryExtension, LastExtensionAnyCase) {
  EXPECT_TRUE(is_binary_extension("report.XLSX"));
  EXPECT_TRUE(is_binary_extension("a.tar.gz"));
  EXPECT_FALSE(is_binary_extension("gz"));
  EXPECT_FALSE(is_binary_extension("a.gz.txt"));
  EXPECT_TRUE(has_over(summary({{"over", 2}})));
  EXPECT_FALSE(has_over(summary({{"over", 0}})));
}

}  // namespace
}  // namespace remote::skipped
