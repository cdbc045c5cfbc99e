#include "mask/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mask/text.h"

namespace mask {
namespace {

using Kind = StreamMasker::Update::Kind;

// What a reader of the updates shows.
void show(std::string& shown, const StreamMasker::Update& u) {
  if (u.kind == Kind::None) return;
  if (u.kind == Kind::Append) {
    EXPECT_EQ(u.keep, shown.size());
  }
  ASSERT_LE(u.keep, shown.size());
  shown.resize(u.keep);
  shown += u.text;
}

struct Step {
  std::string piece;  // pushed; finish() when empty
  Kind kind;
  std::string text;
};

void expect_steps(const std::vector<Step>& steps) {
  StreamMasker s;
  std::string shown;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.piece);
    const StreamMasker::Update u = step.piece.empty() ? s.finish() : s.push(step.piece);
    EXPECT_EQ(u.kind, step.kind);
    EXPECT_EQ(u.text, step.text);
    show(shown, u);
    EXPECT_EQ(shown, s.output());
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
      // The trigger word arrives in two pieces: what came before it on the
      // line is out already, nothing after it goes until the line ends.
      {"run to", Kind::Append, "run "},
      {"ken=xyz123 done", Kind::None, ""},
      {"\n", Kind::Append, "token=[MASKED:secret] done\n"},
  });
}

TEST(StreamMasker, ReplacesWhenLaterTextChangesEarlierOutput) {
  StreamMasker s;
  EXPECT_EQ(s.push("<password>hunter2\n").text, "<password>hunter2\n");
  const StreamMasker::Update u = s.push("x</password>\n");
  EXPECT_EQ(u.kind, Kind::Replace);
  EXPECT_EQ(u.keep, std::string("<password>").size());
  EXPECT_EQ(u.text, "[MASKED:secret]\n[MASKED:secret]</password>\n");
  EXPECT_EQ(s.output(), "<password>[MASKED:secret]\n[MASKED:secret]</password>\n");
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

std::string filler(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i)
    s += "  int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  return s;
}

// Feeds `text` in pieces of `piece` bytes: every update keeps what a reader
// shows equal to output(), and the end is the whole text masked.
void expect_whole_text_masked(const std::string& text, size_t piece, WindowSizes sizes) {
  StreamMasker s(sizes);
  std::string shown;
  for (size_t at = 0; at < text.size(); at += piece) {
    show(shown, s.push(std::string_view(text).substr(at, piece)));
    ASSERT_EQ(shown, s.output()) << "after " << at + piece;
    ASSERT_LE(s.committed(), at + piece);
  }
  show(shown, s.finish());
  EXPECT_EQ(shown, s.output());
  EXPECT_EQ(shown, mask_text(text).text);
}

TEST(StreamMasker, GivesTheWholeTextMaskedHoweverItIsCut) {
  constexpr WindowSizes kSmall{.window = 64, .lookahead = 48, .hold_limit = 1024};
  const std::vector<std::string> texts = {
      filler(3) + "db.password = \"hunter2-and-more\"\n" + filler(20),
      filler(2) + "<password>\n  multi line value\n</password>\n" + filler(30),
      filler(1) + "Authorization: Bearer abcdefghijklmnop.qrstuvwx\n" + filler(5) +
          "url = https://admin:s3cr3tpass@example.com/db\n" + filler(40),
      "-----BEGIN RSA PRIVATE KEY-----\n"
      "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n"
      "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK\n"
      "-----END RSA PRIVATE KEY-----\n" +
          filler(10),
      // One long line holding a trigger word, and one without any blank.
      "export TOKEN=" + std::string(3000, 'z') + " and more words here",
      std::string(3000, 'x') + " tail",
      // Text that is not UTF-8, and a multi-byte space cut across pieces.
      filler(2) + "bad \xFF\xFE bytes\xE3\x80\x80space\xC3 api_key=\xE2\x82 abc\n" + filler(2),
  };
  for (const std::string& text : texts) {
    for (size_t piece : {1, 2, 3, 7, 64, 100000}) {
      SCOPED_TRACE(text.substr(0, 40) + "..., pieces of " + std::to_string(piece));
      expect_whole_text_masked(text, piece, kSmall);
      expect_whole_text_masked(text, piece, StreamMasker::kSizes);
    }
  }
}

TEST(StreamMasker, LongTextsInTinyPiecesAreShownAsTheyCome) {
  // Each of these used to be masked again from its start at every piece.
  struct Case {
    std::string name;
    std::string text;
    bool shown_before_the_end;
  };
  std::string words;
  while (words.size() < (256 << 10)) words += "word ";
  std::string lines = filler(6000);
  const std::vector<Case> cases = {
      {"one line of words", words, true},
      {"lines", lines, true},
      {"a line with a trigger word", "password " + words, false},
      {"no blank at all", std::string(256 << 10, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamMasker s;
    std::string shown;
    size_t half_shown = 0;
    for (size_t at = 0; at < c.text.size(); at += 3) {
      show(shown, s.push(std::string_view(c.text).substr(at, 3)));
      if (at < c.text.size() / 2) half_shown = s.committed();
    }
    show(shown, s.finish());
    EXPECT_EQ(shown, mask_text(c.text).text);
    if (c.shown_before_the_end) {
      EXPECT_GT(half_shown, c.text.size() / 4);
    } else {
      EXPECT_EQ(half_shown, 0u);
    }
  }
}

// A private key longer than the hold limit: the part held when it is reached
// is one secret to its end, so it is not settled there, and what comes later
// (a short last line of the key) is masked as part of the key while it
// streams, not shown on its own.
TEST(StreamMasker, HoldLimitDoesNotSettleInsideASecret) {
  std::string key = "-----BEGIN PRIVATE KEY-----\n";
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; key.size() < (80 << 10); ++i) {
    for (size_t k = 0; k < 64; ++k) key += alphabet[(i * 7 + k * 13) % alphabet.size()];
    key += '\n';
  }
  key += "Zm9vYmFy\n-----END PRIVATE KEY-----\n";
  const std::string after = filler(2000);
  const std::string text = key + after;
  StreamMasker s;
  std::string shown;
  for (size_t at = 0; at < text.size(); at += 65) {
    show(shown, s.push(std::string_view(text).substr(at, 65)));
    ASSERT_EQ(shown.find("Zm9vYmFy"), std::string::npos) << "after " << at + 65;
  }
  std::string masked_key;
  for (size_t n = std::ranges::count(key, '\n'); n > 0; --n) masked_key += "[MASKED:private_key]\n";
  EXPECT_TRUE(shown.starts_with(masked_key + "  int value_0 = compute(0);\n"));
  show(shown, s.finish());
  EXPECT_EQ(shown, masked_key + after);
}

}  // namespace
}  // namespace mask
