#include "mask/stream.h"

#include <gtest/gtest.h>

namespace mask {
namespace {

using Kind = StreamMasker::Update::Kind;

struct Step {
  std::string piece;  // pushed; finish() when empty
  Kind kind;
  std::string text;
};

void expect_steps(const std::vector<Step>& steps) {
  StreamMasker s;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.piece);
    const StreamMasker::Update u = step.piece.empty() ? s.finish() : s.push(step.piece);
    EXPECT_EQ(u.kind, step.kind);
    EXPECT_EQ(u.text, step.text);
  }
}

TEST(StreamMasker, CommitsAtWhitespace) {
  expect_steps({
      {"hello wor", Kind::Append, "hello "},
      {"ld", Kind::None, ""},
      {"\nnext", Kind::Append, "world\n"},
      {"", Kind::Append, "next"},
      {"", Kind::None, ""},
  });
}

TEST(StreamMasker, HoldsBackALineWithATriggerWord) {
  expect_steps({
      {"ok\nexport TOKEN=ab", Kind::Append, "ok\n"},
      {"cd more", Kind::None, ""},
      {"\n", Kind::Append, "export TOKEN=[MASKED:secret] more\n"},
  });
}

TEST(StreamMasker, ReplacesWhenLaterTextChangesEarlierOutput) {
  expect_steps({
      {"<password>hunter2\n", Kind::Append, "<password>hunter2\n"},
      {"x</password>\n", Kind::Replace, "<password>[MASKED:secret]</password>\n"},
  });
}

TEST(StreamMasker, TruncateKeepsWhatWasMasked) {
  StreamMasker s;
  EXPECT_EQ(s.push("abc def").text, "abc ");
  s.truncate(2);  // below the committed part: only "def" goes
  EXPECT_EQ(s.finish().kind, Kind::None);
  EXPECT_EQ(s.push("xyz").kind, Kind::None);
  s.truncate(5);
  EXPECT_EQ(s.finish().text, "x");
  EXPECT_EQ(s.output(), "abc x");
  s.reset();
  EXPECT_EQ(s.output(), "");
  EXPECT_EQ(s.push("q ").text, "q ");
}

}  // namespace
}  // namespace mask
