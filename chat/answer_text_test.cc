#include "chat/answer_text.h"

#include <gtest/gtest.h>

namespace orvo::chat {
namespace {

using remote::json::Value;

// Bad JSON fails the test with its text, then gives a null value so that the remaining checks can
// still run.
Value parse(std::string_view text) {
  auto v = remote::json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

TEST(AnswerText, RefLabels) {
  // Besides the known kinds, the rows cover no colon, an unknown kind and an escape character
  // inside a name.
  const std::pair<const char*, const char*> cases[] = {
      {"endpoint:ANY /api/x", "API /api/x"},
      {"endpoint:GET /api/x", "API GET /api/x"},
      {"method:Save(a)", "서비스 Save"},
      {"doc:설계 문서", "문서 설계 문서"},
      {"external:external:billing", "외부 시스템 billing"},
      {"unknown", "unknown"},
      {"widget:x", "widget:x"},
      {"note:\x1b[2Jgone", "메모 \\u{001B}[2Jgone"},
  };
  for (const auto& [ref, want] : cases) EXPECT_EQ(format_ref_label(ref), want) << ref;
}

TEST(AnswerText, SourceRefs) {
  EXPECT_EQ(source_ref_label(parse(R"({"kind":"doc","title":"운영 가이드"})")), "문서 운영 가이드");
  EXPECT_EQ(source_ref_label(parse(R"({"kind":"code","path":"src/a.rs","line":12})")),
            "src/a.rs:12");
  EXPECT_EQ(source_ref_label(parse(R"({"kind":"code","path":"src/a.rs"})")), "src/a.rs:0");
  // No kind takes the path branch, and U+009B is a control character that terminals may read as
  // the start of a sequence.
  EXPECT_EQ(source_ref_label(parse(R"({"path":"a\u009b31m"})")), "a\\u{009B}31m:0");
}

TEST(AnswerText, ItemTextsAndBoldMarks) {
  EXPECT_EQ(json_value_text(Value()), "");
  EXPECT_EQ(json_value_text(parse(R"("a\u0007b")")), "a\\u{0007}b");
  EXPECT_EQ(json_value_text(parse(R"({"text":"t","x":1})")), "t");
  // A "text" that is no string counts as missing; the 5 is not converted.
  EXPECT_EQ(json_value_text(parse(R"({"text":5})")), "");
  EXPECT_EQ(json_value_text(parse(R"([1,"a"])")), "[1,\"a\"]");
  EXPECT_EQ(strip_bold_markers("**굵게** `code` [문서](https://a.example/x)"),
            "굵게 code 문서 (https://a.example/x)");
  // The bytes are U+F8F0, a private use character, which is spelled out as control characters are.
  EXPECT_EQ(strip_bold_markers("\xef\xa3\xb0marked"), "\\u{F8F0}marked");
}

TEST(AnswerText, ChangeLabels) {
  EXPECT_TRUE(change_labels(parse(R"({"changes":"none"})")).empty());
  // Twelve files against the limit of ten, so that a line for the rest is needed.
  std::string files;
  for (int i = 0; i < 12; ++i)
    files += std::string(i ? "," : "") + R"({"file":"f)" + std::to_string(i) +
             R"(.txt","status":"modified","additions":1,"deletions":0})";
  const auto labels = change_labels(
      parse(R"({"changes":{"label":"바뀐 파일 12개\u001b]0;x","files":[)" + files + "]}}"));
  ASSERT_EQ(labels.size(), 12u);  // the label, ten files, the rest
  EXPECT_EQ(labels[0], "바뀐 파일 12개\\u{001B}]0;x");
  EXPECT_TRUE(labels[1].starts_with("  ")) << labels[1];
  EXPECT_NE(labels[1].find("f0.txt"), std::string::npos);
  // 12 files less the 10 listed leaves 2.
  EXPECT_EQ(labels[11], "  외 2개");
}

TEST(AnswerText, NormalizedTextComparison) {
  const std::vector<std::string> notices = {"두  단어", "Other"};
  // Both sides become "두 단어": the notice loses its double blank, the value its outer ones.
  EXPECT_FALSE(lacks_normalized_text(notices, parse(R"(" 두 단어 ")")));
  EXPECT_TRUE(lacks_normalized_text(notices, parse(R"("other")")));  // case counts
  EXPECT_TRUE(lacks_normalized_text({}, parse(R"("x")")));
}

}  // namespace
}  // namespace orvo::chat
