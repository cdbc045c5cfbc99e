#include "mask/zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mask/lead_words.h"
#include "mask/patterns.h"
#include "mask/random_texts.h"
#include "mask/text.h"

namespace mask {
namespace {

// Each line masked on its own, with no stretch: what a masker that looks at
// one line at a time would give.
std::string mask_line_by_line(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    const bool ended = nl != std::string_view::npos;
    if (!ended) nl = text.size();
    out += mask_text(text.substr(pos, nl - pos)).text;
    if (ended) out += '\n';
    pos = nl + 1;
  }
  return out;
}

TEST(MaskInParts, SecretsThatRunAcrossLinesAreMaskedAsInTheWholeText) {
  const char* const cases[] = {
      "x = 1\npassword =\n\n   hunter2-value\ny = 2\n",
      "a\npassword\n=\nhunter2value\nb\n",
      "head\n-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX\nmore\n",
      "<config>\n<password>line one\nline two\n</password>\n</config>\n",
      "<add key=\"ApiKey\"\n   other=\"x\"\n value=\"abc\ndef\" />\n<b>\n",
      "<add name\n=\n\"db_password\" value=\"s3cr3t-v\" />\n",
      "setenv(\n  \"API_TOKEN\",\n\n  \"abc123xyz\"\n)\nnext()\n",
      "cfg.set(\n  'mysql',\n\n  'password',\n  'hunter2xyz', 1\n)\n",
      "machine h\nlogin alice\n\npassword\n\ns3cret!\n",
      "Authorization: Bearer\n\n  abcdefghijklmnop\n",
      "\xC5\xBF"
      "ecret =\n  value123\n",  // a long s that folds to "s"
      "api_to\xE2\x84\xAA"
      "en:\n\n  value-123\n",  // a Kelvin sign that folds to "k"
      "password =\r\n\r\n  v4lue\r\nnext\r\n",
      "x: 1\nsecret: |\n  QZJXone\n\n  two\ny: 2\n",
      "password = \\\n  \"QZJXhunter2Wq9\"\nnext\n",
      // Values that run on to a closing mark, continued lines, chained
      // strings and lists, also after Markdown marks.
      "DB_PASSWORD=\"a\\\nb\\\nc\\\nd\"\nnext\n",
      "password = \\\n  \"v1\" \\\n  \"v2\" \\\n  \"v3\"\nnext\n",
      "password = <<EOT\nl1\nl2\nEOT\nnext\n",
      "x = 1\n  api_key = <<-EOT\n  l1\n  EOT\nnext\n",
      "**Password** = \"\"\"\nl1\nl2\"\"\"\nnext\n",
      "token = '''\nl1\n\nl2\n'''\nnext\n",
      "KEY=1\nAPI_KEY=\"\nl1\nl2\n\"\nnext\n",
      "passwords:\n  - v1\n  - v2\n  - v3\nnext: 1\n",
      "password: \\\n  - v1\n  - v2\nnext: 1\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::string whole = mask_text(text).text;
    EXPECT_NE(whole, mask_line_by_line(text));  // the case needs more than one line
    EXPECT_EQ(mask_in_parts(text), whole);
  }
}

TEST(MaskInParts, SecretsOnOneLineAreMaskedLineByLine) {
  const std::string text =
      "see https://user:pa55word@example.com/x\n"
      "db.example.com:5432:app:bob:pw123\n"
      "key AKIAIOSFODNN7EXAMPLE here\n"
      "ghp_0123456789abcdefghijABCDEFGHIJ\n"
      "blob QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdoIHRvIGJlIG1hc2tlZA==\n"
      "int main() { return 0; }\n";
  EXPECT_TRUE(multiline_zones(text).empty());
  const std::string whole = mask_text(text).text;
  EXPECT_NE(whole, text);
  EXPECT_EQ(mask_in_parts(text), whole);
}

// The starts of the lines from the one beginning at `from` on that
// line_may_change says yes for, asked one line at a time.
std::vector<size_t> lines_that_may_change(std::string_view text, size_t from) {
  std::vector<size_t> out;
  for (size_t line = from; line < text.size();) {
    const size_t end = std::min(text.find('\n', line), text.size());
    if (line_may_change(text.substr(line, end - line))) out.push_back(line);
    line = end + 1;
  }
  return out;
}

// Texts built from the pieces secrets are made of, in random order, with
// line ends, blank lines and "\r\n" among them: the zones must hold every
// secret that a line by line masking would cut.
TEST(MaskInParts, RandomTextsOfSecretPiecesMaskAsTheWholeText) {
  const std::vector<std::string> pieces = secret_pieces();
  RandomTexts texts(pieces, 20261215, 40);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = texts.next();
    ASSERT_EQ(mask_in_parts(text), mask_text(text).text) << text;
    // The lines found a block at a time are those line_may_change says
    // yes for, from the first line or a later one on.
    const size_t middle = text.rfind('\n', text.size() / 3);
    for (const size_t from : {size_t{0}, middle == std::string::npos ? 0 : middle + 1}) {
      ASSERT_EQ(changeable_lines(text, from), lines_that_may_change(text, from))
          << text << "\nfrom " << from;
    }
    // A reader moving through the lines sees the same stretches.
    const std::vector<Zone> zones = multiline_zones(text);
    ZoneScanner scanner(text);
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
      const auto whole =
          std::ranges::find_if(zones, [&](const Zone& z) { return z.from <= line && line < z.to; });
      const std::optional<Zone> seen = scanner.zone_at(line);
      ASSERT_EQ(seen.has_value(), whole != zones.end()) << text << "\nat " << line;
      if (seen) {
        ASSERT_EQ(std::pair(seen->from, seen->to), std::pair(whole->from, whole->to));
      }
      if (text.find('\n', line) == std::string::npos) break;
    }
  }
}

// A stretch reaches as far as its name's value may: no further than the
// name's line when the next line is a name of its own, to the last line of a
// block scalar.
TEST(MultilineZones, ReachAsFarAsTheValue) {
  struct Case {
    std::string text;
    std::vector<std::pair<size_t, size_t>> zones;
  };
  const Case cases[] = {
      // Lines of 13 bytes: each name its own stretch.
      {"password = \\\npassword = \\\n\"QZJXhunter2\"\n", {{0, 13}, {13, 40}}},
      {"token:\napi_key = \"Zx9Qw8Er7Ty\"\n", {{0, 7}, {7, 31}}},
      {"token:\n\n  Zx9Qw8Er7Ty\nnext\n", {{0, 22}}},
      {"a:\n  secret: |\n    one\n\n    two\n  b: 1\n", {{3, 32}}},
      {"a:\n  secret: |\n  b: 1\n", {{3, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<size_t, size_t>> got;
    for (const Zone& z : multiline_zones(c.text)) got.emplace_back(z.from, z.to);
    EXPECT_EQ(got, c.zones);
    EXPECT_EQ(mask_in_parts(c.text), mask_text(c.text).text);
  }
}

TEST(MultilineZones, TextWithoutLeadingWordsHasNone) {
  EXPECT_TRUE(multiline_zones("#include <stdio.h>\nint main(void) {\n  return 0;\n}\n").empty());
}

TEST(MultilineZones, AnUnclosedPrivateKeyReachesTheEnd) {
  const std::string text = "a\nb\n-----BEGIN EC PRIVATE KEY-----\nc\nd\n";
  const std::vector<Zone> zones = multiline_zones(text);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].from, 4u);
  EXPECT_EQ(zones[0].to, text.size());
}

TEST(MaskedLines, EachLineOfAKeyStandsForItsOwnLine) {
  const std::string zone =
      "a\n-----BEGIN RSA PRIVATE KEY-----\nXYZ\n-----END RSA PRIVATE KEY----- tail\nb\n";
  const std::vector<MaskedLine> lines = masked_lines(zone);
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::pair<size_t, std::string>> want = {{0, "a"},
                                                            {2, "[MASKED:private_key]"},
                                                            {34, "[MASKED:private_key]"},
                                                            {38, "[MASKED:private_key] tail"},
                                                            {zone.size() - 2, "b"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].from, want[i].first) << i;
    EXPECT_EQ(lines[i].text, want[i].second) << i;
  }
}

TEST(MaskedLines, ALineEndASecretKeptStillEndsALine) {
  const std::string zone = "password =\n    hunter2-s3cret\nport = 1\n";
  const std::vector<MaskedLine> lines = masked_lines(zone);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "password =");
  EXPECT_EQ(lines[1].from, zone.find("    "));
  EXPECT_EQ(lines[1].text, "    [MASKED:secret]");
  EXPECT_EQ(lines[2].from, zone.find("port"));
  EXPECT_TRUE(lines[2].ended);
}

// Each masked line with the number of the input line it is placed at.
std::vector<std::pair<size_t, std::string>> numbered_lines(std::string_view zone) {
  std::vector<std::pair<size_t, std::string>> out;
  for (const MaskedLine& line : masked_lines(zone))
    out.emplace_back(std::ranges::count(zone.substr(0, line.from), '\n') + 1, line.text);
  return out;
}

// A line end a replacement kept leads to the input line after it, even where
// an earlier replacement inside it took lines of its own away; a line the
// masking wrote past the input's last line end is on the last line.
TEST(MaskedLines, EachLineIsPlacedAtTheLineItBeginsOn) {
  struct Case {
    std::string zone;
    std::vector<std::pair<size_t, std::string>> lines;
  };
  const std::vector<Case> cases = {
      // A key, a blank line and a certificate in one block scalar: the key
      // keeps its lines, and its indent, when the block's lines are masked.
      {"  ssl_secret: |\n    -----BEGIN PRIVATE KEY-----\n    MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"
       "    -----END PRIVATE KEY-----\n\n    -----BEGIN CERTIFICATE-----\n"
       "    MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkq\n    -----END CERTIFICATE-----\nnext: 1\n",
       {{1, "  ssl_secret: |"},
        {2, "    [MASKED:secret]"},
        {3, "    [MASKED:secret]"},
        {4, "    [MASKED:secret]"},
        {5, ""},
        {6, "    [MASKED:secret]"},
        {7, "    [MASKED:secret]"},
        {8, "    [MASKED:secret]"},
        {9, "next: 1"}}},
      // The same with the key between two lines of the block.
      {"k:\n  token: |\n    QZJXone\n    -----BEGIN EC PRIVATE KEY-----\n    abc\n"
       "    -----END EC PRIVATE KEY-----\n\n    QZJXtwo\nb: 2\n",
       {{1, "k:"},
        {2, "  token: |"},
        {3, "    [MASKED:secret]"},
        {4, "    [MASKED:secret]"},
        {5, "    [MASKED:secret]"},
        {6, "    [MASKED:secret]"},
        {7, ""},
        {8, "    [MASKED:secret]"},
        {9, "b: 2"}}},
      // A quoted value that a "\\" continues past the last line end.
      {"password=\"ab\\\n", {{1, "password=\"[MASKED:secret]\\"}, {1, "[MASKED:secret]"}}},
      {"x = 1\n  password='ab\\\r\n",
       {{1, "x = 1"}, {2, "  password='[MASKED:secret]\\\r"}, {2, "[MASKED:secret]"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbered_lines(c.zone), c.lines) << c.zone;
}

TEST(LineMayChange, OrdinaryCodeLinesAreLeftAsTheyAre) {
  for (const char* line : {"int main(int argc, char** argv) {", "#define EXPORT_SYMBOL(x) x",
                           "  return a ? b : c;", " * <https://www.gnu.org/licenses/>.  */"})
    EXPECT_FALSE(line_may_change(line)) << line;
}

// Each thing that may make a line change is found a block at a time
// wherever it stands in a block, and a near miss is not taken for it.
TEST(ChangeableLines, EveryMarkIsFoundWhereverItStandsInABlock) {
  const std::vector<std::string> marks = {
      "ghp_",      "sk-", "glpat-", "xoxb-", "xoxp-", "AKIA", "ASIA", "https://u:pw@h",
      "a:b:c:d:e", "gh_", "hp-",    "s-",    "xob-",  "AKA",  "AIA",  "http://h:1/x"};
  for (const std::string& mark : marks)
    for (size_t at = 0; at < 70; ++at) {
      // The mark within a line of blanks and dots (no Base64 run), after a
      // first line of another length, so that it falls at every place of a
      // wide read.
      const std::string text = std::string(at % 7, '.') + "\n" + std::string(at, ' ') + mark +
                               std::string(80, '.') + "\n.. ..\n";
      ASSERT_EQ(changeable_lines(text, 0), lines_that_may_change(text, 0)) << mark << " at " << at;
    }
}

// Every place the pattern of leading words matches is found, in order, in
// text with and without the letters that fold to ASCII ones.
// Every place the pattern of leading words matches in `text` is among
// those `found`.
void expect_every_place_in(const std::string& text,
                           const std::vector<std::pair<size_t, size_t>>& found) {
  re2::StringPiece m;
  for (size_t pos = 0; pos < text.size() && multiline_lead_pattern().Match(
                                                text, pos, text.size(), RE2::UNANCHORED, &m, 1);) {
    const size_t from = static_cast<size_t>(m.data() - text.data());
    ASSERT_TRUE(std::ranges::binary_search(found, std::pair(from, from + m.size())))
        << text << "\nat " << from;
    pos = from + m.size();
  }
}

TEST(LeadWords, FindEveryPlaceThePatternMatches) {
  const std::vector<std::string> pieces = {"password",
                                           "PassWD",
                                           "pwd",
                                           "SECRET",
                                           "token",
                                           "api_key",
                                           "Api-Key",
                                           "apikey",
                                           "ACCESSKEY",
                                           "access_key",
                                           "private-key",
                                           "privateKey",
                                           "credential",
                                           "Bearer",
                                           "LOGIN",
                                           "-----BEGIN ",
                                           "-----begin ",
                                           "--",
                                           "sw",
                                           "ey",
                                           "x",
                                           " ",
                                           "\n",
                                           "\r",
                                           "_",
                                           "-",
                                           "\xC5\xBF"
                                           "ecret",
                                           "to\xE2\x84\xAA"
                                           "en",
                                           "pa",
                                           "ss",
                                           "ok"};
  // Short texts, and long ones that are read in several blocks.
  RandomTexts texts(pieces, 7, 120), long_texts(pieces, 11, 4000);
  for (int round = 0; round < 3100; ++round) {
    const std::string text = round < 3000 ? texts.next() : long_texts.next();
    std::vector<std::pair<size_t, size_t>> found;
    LeadWords lead(text);
    while (auto w = lead.next()) found.emplace_back(w->from, w->to);
    ASSERT_TRUE(std::ranges::is_sorted(found)) << text;
    ASSERT_NO_FATAL_FAILURE(expect_every_place_in(text, found));
  }
}

// A word is found wherever it stands around the end of a block the text is
// read in, whatever its length and the text's.
TEST(LeadWords, AWordIsFoundWhereverItStandsAroundABlockEnd) {
  for (const std::string word : {"password", "token", "-----BEGIN ", "api_key", "pwd"})
    for (const size_t edge : {size_t{4096}, size_t{8192}})
      for (size_t at = edge - 48; at < edge + 8; ++at) {
        const std::string text =
            std::string(at, '.') + word + std::string(at % 3 == 0 ? 2 : 4200, '.');
        std::vector<std::pair<size_t, size_t>> found;
        LeadWords lead(text);
        while (auto w = lead.next()) found.emplace_back(w->from, w->to);
        ASSERT_EQ(found, (std::vector<std::pair<size_t, size_t>>{{at, at + word.size()}}))
            << word << " at " << at;
      }
}

}  // namespace
}  // namespace mask
