#include "mask/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mask/text.h"

namespace mask {
namespace {

// Small windows, so that every secret below lands across some cut.
constexpr WindowSizes kSmall{.window = 64, .lookahead = 48, .hold_limit = 4096};

std::string masked_in_pieces(std::string_view text, size_t piece, WindowSizes sizes,
                             bool* changed = nullptr, size_t* most_held = nullptr) {
  WindowMasker m(sizes);
  std::string out;
  for (size_t at = 0; at < text.size(); at += piece) {
    m.push(text.substr(at, piece), out);
    if (most_held) *most_held = std::max(*most_held, m.held());
  }
  m.finish(out);
  if (changed) *changed = m.changed();
  return out;
}

std::string filler(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i)
    s += "  int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  return s;
}

TEST(WindowMasker, GivesWhatMaskingTheWholeTextGives) {
  const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(3, '\n') +
                          "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n"
                          "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK\n"
                          "-----END RSA PRIVATE KEY-----\n";
  const std::vector<std::string> secrets = {
      "db.password = \"hunter2-and-more\"\n",
      "Authorization: Bearer abcdefghijklmnop.qrstuvwx\n",
      "url = https://admin:s3cr3tpass@example.com/db\n",
      "<password>\n  multi line value\n</password>\n",
      "aws = AKIAIOSFODNN7EXAMPLE\n",
      "token: ghp_abcdefghijklmnopqrstuvwxyz0123\n",
      "blob " + std::string("QWxhZGRpbjpvcGVuIHNlc2FtZQ9ZaXJ4Y2Vk5TQ1Mk9aWnBx") + "\n",
      "machine host login me\n\npassword\n  topsecret99\n",
      pem,
  };
  for (const std::string& secret : secrets) {
    for (int before : {0, 1, 2, 3, 5}) {
      const std::string text = filler(before) + secret + filler(4) + secret + filler(1);
      for (size_t piece : {1, 7, 64, 1000}) {
        SCOPED_TRACE(secret + " after " + std::to_string(before) + " lines, pieces of " +
                     std::to_string(piece));
        const Masked whole = mask_text(text);
        bool changed = false;
        EXPECT_EQ(masked_in_pieces(text, piece, kSmall, &changed), whole.text);
        EXPECT_EQ(changed, whole.count > 0);
      }
    }
  }
}

// Where two long texts part, with a little of each.
std::string differs(std::string_view got, std::string_view want) {
  const size_t at = static_cast<size_t>(std::ranges::mismatch(got, want).in1 - got.begin());
  const size_t from = at > 40 ? at - 40 : 0;
  return "at " + std::to_string(at) + ": got \"" + std::string(got.substr(from, 100)) +
         "\", want \"" + std::string(want.substr(from, 100)) + "\"";
}

// Minified JSON of one line: "{" and members "k":1 up to `start`, the
// member `secret` there, then members again up to about `size` bytes. No
// blank anywhere, so the window masker finds no place to cut before its hold
// limit.
std::string json_line(size_t start, std::string_view secret, size_t size) {
  std::string s = "{";
  const auto fill = [&](size_t to) {
    while (to - s.size() >= 12) s += "\"k\":1,";
    s += "\"k\":" + std::string(to - s.size() - 5, '1') + ",";
  };
  fill(start);
  s += secret;
  s += ',';
  fill(std::max(size, s.size() + 6));
  s.back() = '}';
  return s;
}

// Where the held text reaches the hold limit with no place to cut, it is
// handed on with a part kept back: a secret across that point, or across the
// end of what was held, is masked as in the whole text, at the first limit
// and at the next.
TEST(WindowMasker, SecretAcrossTheHoldLimitOfOneLongLine) {
  const std::vector<std::string> secrets = {
      "\"token\":\"ghp_0123456789abcdefghijABCDEFGHIJ\"",
      "\"db\":\"ghp_0123456789abcdefghijABCDEFGHIJ\"",
      "\"password\":\"hunter2-and-more\"",
      "\"id\":\"AKIAIOSFODNN7EXAMPLE\"",
      "\"url\":\"https://admin:s3cr3tpass@example.com/db\"",
      // Longer than the look-ahead.
      "\"blob\":\"" + std::string(50, 'Q') + "QWxhZGRpbjpvcGVuIHNlc2FtZQ9ZaXJ4Y2Vk5TQ1Mk9aWnBx\"",
  };
  // Pieces of 512 bytes reach the limit at 4096 and, after the first cut,
  // at 8192; pieces of 1000 at 5000.
  const std::pair<size_t, size_t> limits[] = {{4096, 512}, {8192, 512}, {5000, 1000}};
  for (const auto& [limit, piece] : limits) {
    for (const std::string& secret : secrets) {
      for (size_t start = limit - secret.size() - 4; start <= limit + 4; start += 3) {
        SCOPED_TRACE(secret + " at " + std::to_string(start) + ", pieces of " +
                     std::to_string(piece));
        const std::string text = json_line(start, secret, limit + 600);
        const std::string whole = mask_text(text).text;
        ASSERT_NE(whole, text);
        bool changed = false;
        const std::string out = masked_in_pieces(text, piece, kSmall, &changed);
        ASSERT_TRUE(out == whole) << differs(out, whole);
        EXPECT_TRUE(changed);
      }
    }
  }
}

// A quoted name whose value, never closed, runs to its line's end, and the
// hold limit falls where the value ends: the line end comes in the next
// piece. The forced cut there must leave what it keeps back masking as it
// did in the whole text: a cut between a name's opening quote and the name
// leaves a text whose quotes before the separator no longer pair up, where
// the value reads as no value at all.
TEST(WindowMasker, ValueRunningToTheHoldLimitStaysMasked) {
  const std::vector<std::string> leads = {
      "{\"password\":\"",
      "{'password':'",
      "{\"k\":1,\"db_password\" : \"",
      "[{\"name\":\"a\",\"token\":\"",
  };
  for (const std::string& lead : leads) {
    std::string held = lead;
    while (held.size() < kSmall.hold_limit) held += "hunter2-"[held.size() % 8];
    const std::string text = held + "\n{\"k\":1}\n";
    const std::string whole = mask_text(text).text;
    ASSERT_EQ(whole.find("hunter2"), std::string::npos) << lead;
    for (size_t piece : {1, 512}) {
      SCOPED_TRACE(lead + ", pieces of " + std::to_string(piece));
      const std::string out = masked_in_pieces(text, piece, kSmall);
      EXPECT_TRUE(out == whole) << differs(out, whole);
    }
    // The same at the cut itself: the head, and the rest masked again.
    const std::optional<Cut> cut = forced_cut(held, kSmall.lookahead);
    ASSERT_TRUE(cut.has_value());
    const std::string again =
        cut->head.text + mask_text(std::string_view(held).substr(cut->at)).text;
    const std::string held_whole = mask_text(held).text;
    EXPECT_TRUE(again == held_whole)
        << lead << " cut at " << cut->at << ", " << differs(again, held_whole);
  }
}

// One line that a later pass rewrote in two places inside what an earlier
// pass wrote for all of it, and then a third time across those: one secret
// from its start to its end, so a forced cut anywhere in it hands on the
// whole line masked, and none shows the password's value at its end.
TEST(ForcedCut, ASecretRewrittenByLaterPassesIsNotCut) {
  const std::string text =
      ",sk-0123456789abcdefABCDx\\\"ghp_0123456789abcdefghij01,"
      "aeda9ccAaeec63e77782c70e4f0271133A0a2a18Ah:1:d:u:pwvalue'passwd,password:**>hunter2xyz";
  const std::string whole = mask_text(text).text;
  ASSERT_EQ(whole, ",[MASKED:token]\\\"[MASKED:token],[MASKED:high_entropy]:1:d:u:[MASKED:secret]");
  for (size_t lookahead : {5, 11, 30, 60}) {
    SCOPED_TRACE(lookahead);
    const std::optional<Cut> cut = forced_cut(text, lookahead);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->at, text.size());
    EXPECT_EQ(cut->head.text, whole);
  }
}

TEST(WindowMasker, TextWithoutSecretsPassesUnchanged) {
  const std::string text = filler(200) + "no line end at the very end";
  bool changed = true;
  EXPECT_EQ(masked_in_pieces(text, 13, kSmall, &changed), text);
  EXPECT_FALSE(changed);
}

TEST(WindowMasker, HoldsNoMoreThanItsLimitWhateverTheText) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"one line without blanks", std::string(200'000, 'x')},
      {"NUL bytes", std::string(200'000, '\0')},
      {"an open private key", "-----BEGIN PRIVATE KEY-----\n" + filler(5000)},
      {"lines", filler(5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t most = 0;
    const std::string out = masked_in_pieces(c.text, 100, kSmall, nullptr, &most);
    EXPECT_LE(most, kSmall.hold_limit + 100);
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace mask

namespace mask {
namespace {

// A value that runs across lines to a closing mark far past the window:
// in pieces, as in one piece, none of its lines shows.
TEST(WindowMasker, AValueClosedFarPastTheWindowStaysMasked) {
  std::string body;
  for (int i = 0; body.size() < 600; ++i) body += "QZJX" + std::to_string(i) + "-value\n";
  const std::string texts[] = {
      "a = 1\npassword = <<EOT\n" + body + "EOT\nb = 2\n",
      "a = 1\npassword = \"\"\"\n" + body + "\"\"\"\nb = 2\n",
      "A=1\nPASSWORD=\"\n" + body + "\"\nB=2\n",
  };
  for (const std::string& text : texts) {
    const std::string whole = mask_text(text).text;
    ASSERT_EQ(whole.find("QZJX"), std::string::npos) << text;
    for (size_t piece : {1, 512}) {
      SCOPED_TRACE(text.substr(0, 20) + ", pieces of " + std::to_string(piece));
      const std::string out = masked_in_pieces(text, piece, kSmall);
      EXPECT_EQ(out.find("QZJX"), std::string::npos) << out;
    }
  }
}

// Values over many lines, each longer than the hold limit: in pieces they
// mask as the whole text does when their end comes; one under a secret name
// whose end never comes stays masked to the end of the text, while an
// opener under an ordinary name (a docstring) leaves the text as it is.
TEST(WindowMasker, ValuesOverManyLinesMaskAsInOnePiece) {
  std::string body, items;
  for (int i = 0; body.size() < 3 * kSmall.hold_limit; ++i) {
    body += "  QZJX" + std::to_string(i) + "-value\n";
    items += "  - QZJX" + std::to_string(i) + "\n";
  }
  struct Case {
    std::string text;
    bool as_whole;  // else: every line of the value masked
  };
  const Case cases[] = {
      {"a = 1\npassword = <<EOT\n" + body + "EOT\nb = 2\n", true},
      {"a = 1\napi_key = '''first\n" + body + "'''\nb = 2\n", true},
      {"A=1\nTOKEN=\"\n" + body + "\"\nB=2\n", true},
      {"a: 1\npasswords:\n" + items + "b: 2\n", true},
      {"a: 1\nsecret: |\n" + body + "b: 2\n", true},
      {"a = 1\ndoc = \"\"\"\n" + body, true},
      {"a = 1\npassword = <<EOT\n" + body, false},
      {"a = 1\npassword = \"\"\"\n" + body, false},
  };
  for (const Case& c : cases) {
    const std::string whole = mask_text(c.text).text;
    for (size_t piece : {1, 7, 512}) {
      SCOPED_TRACE(c.text.substr(0, 20) + ", pieces of " + std::to_string(piece));
      const std::string out = masked_in_pieces(c.text, piece, kSmall);
      if (c.as_whole) {
        EXPECT_TRUE(out == whole) << differs(out, whole);
      } else {
        EXPECT_EQ(out.find("QZJX"), std::string::npos) << out.substr(0, 400);
        EXPECT_EQ(std::ranges::count(out, '\n'), std::ranges::count(c.text, '\n'));
      }
    }
  }
}

}  // namespace
}  // namespace mask

namespace mask {
namespace {

// A value that opens with an interpolation ("${a}") and whose lines end in
// "}": what has come of it at some try reads as a placeholder, but the whole
// value does not. No cut goes inside it, and none of its lines shows.
TEST(WindowMasker, AValueThatLooksLikeAPlaceholderSoFarStaysMasked) {
  std::string body = "${a}\n";
  for (int i = 0; i < 1000; ++i) body += "QZJX" + std::to_string(1000 + i) + "}\n";
  body += "QZJX-last\n";
  const std::string texts[] = {
      "a = 1\npassword = <<EOT\n" + body + "EOT\nb = 2\n",
      "a = 1\npassword = \"\"\"\n" + body + "\"\"\"\nb = 2\n",
      "A=1\nPASSWORD=\"\n" + body + "\"\nB=2\n",
  };
  for (const std::string& text : texts) {
    ASSERT_EQ(mask_text(text).text.find("QZJX"), std::string::npos) << text.substr(0, 200);
    for (size_t piece : {1, 5, 7, 10, 64, 100}) {
      SCOPED_TRACE(text.substr(0, 20) + ", pieces of " + std::to_string(piece));
      const std::string out = masked_in_pieces(text, piece, kSmall);
      const size_t shown = out.find("QZJX");
      EXPECT_EQ(shown, std::string::npos) << out.substr(shown == std::string::npos ? 0 : shown, 60);
    }
  }
}

}  // namespace
}  // namespace mask
