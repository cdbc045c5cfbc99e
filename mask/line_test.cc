#include "mask/line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mask/random_texts.h"
#include "mask/text.h"
#include "mask/zones.h"

namespace mask {
namespace {

// The starts of a text's lines and the lines without their ends, as a
// reader that splits after each "\n" and drops "\n" or "\r\n" has them.
struct Lines {
  std::vector<size_t> starts;
  std::vector<std::string> text;
};
Lines split(std::string_view text) {
  Lines out;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, (nl == std::string_view::npos ? text.size() : nl) - at);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.starts.push_back(at);
    out.text.emplace_back(line);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return out;
}

std::vector<std::string> each_line_masked(std::string_view text) {
  std::vector<std::string> out;
  for (const size_t begin : split(text).starts) out.push_back(masked_line(text, begin));
  return out;
}

TEST(MaskedLine, ASecretAcrossLinesShowsOnlyItsMarker) {
  const std::string key_body = "MIIEowIBAAKCAQEA1xq0ZaH7bQ";
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"db:\n  password:\n    hunter2-Very-Secret-9\n  host: x\n",
       {"db:", "  password:", "    [MASKED:secret]", "  host: x"}},
      {"{\"client_secret\":\n \"abcdefghijklmnopqrstuv\"}\n",
       {"{\"client_secret\":", " \"[MASKED:secret]\"}"}},
      // Every line of a key, its last short one too, shows a marker.
      {"a\r\n-----BEGIN RSA PRIVATE KEY-----\r\n" + key_body + key_body + "\r\n" + key_body +
           "\r\nq0Za==\r\n-----END RSA PRIVATE KEY-----\r\nb\r\n",
       {"a", "[MASKED:private_key]", "[MASKED:private_key]", "[MASKED:private_key]",
        "[MASKED:private_key]", "[MASKED:private_key]", "b"}},
      {"k = \"-----BEGIN PRIVATE KEY-----\n" + key_body + "\n-----END PRIVATE KEY-----\" # pem\n",
       {"k = \"[MASKED:private_key]", "[MASKED:private_key]", "[MASKED:private_key]\" # pem"}},
      // A key left open runs to the end.
      {"x\n-----BEGIN EC PRIVATE KEY-----\n" + key_body + "\nlast",
       {"x", "[MASKED:private_key]", "[MASKED:private_key]", "[MASKED:private_key]"}},
      {"<password>line one\nline two\n</password>\n<b/>\n",
       {"<password>[MASKED:secret]", "[MASKED:secret]", "</password>", "<b/>"}},
      {"define(\n  'DB_PASSWORD',\n\n  'x y'\n);\n",
       {"define(", "  'DB_PASSWORD',", "", "  '[MASKED:secret]'", ");"}},
      // A block scalar's lines, a continued line: each shows its own marker.
      {"a: 1\nsecret: |\n  QZJXone\n\n  two\nb: 2\n",
       {"a: 1", "secret: |", "  [MASKED:secret]", "", "  [MASKED:secret]", "b: 2"}},
      {"password = \\\n  \"QZJXhunter2Wq9\"\n", {"password = \\", "  \"[MASKED:secret]\""}},
      // A name on the next line is no value: it is masked by its own name.
      {"token:\napi_key = \"Zx9Qw8Er7Ty6Ui5Op4As\"\n", {"token:", "api_key = \"[MASKED:secret]\""}},
      // Lines on their own, and a lone "\r" that stays.
      {"url https://u:pa55@h/x\r\nplain\rtext\nlast\r",
       {"url https://u:[MASKED:url_password]@h/x", "plain\rtext", "last\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(each_line_masked(c.text), c.lines);
  }
}

// Texts of the pieces secrets are made of: each line is the line of the
// whole text masked that stands for it.
TEST(MaskedLine, EachLineIsTheLineOfTheWholeTextMasked) {
  RandomTexts texts(secret_pieces(), 20261216, 40);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = texts.next();
    const Lines raw = split(text);
    const std::vector<std::string> got = each_line_masked(text);
    const Lines whole = split(mask_text(text).text);
    if (whole.text.size() == raw.text.size()) {
      // No line was taken in by a secret on another.
      ASSERT_EQ(got, whole.text) << text;
      continue;
    }
    // Each line taken in is shown as a line of the masked text: the one
    // where the secret that took it in begins, the first of them where a
    // replacement wrote more than one for a line.
    const std::vector<Zone> zones = multiline_zones(text);
    for (size_t i = 0; i < raw.starts.size(); ++i) {
      ASSERT_NE(std::ranges::find(whole.text, got[i]), whole.text.end()) << text << "\nline " << i;
      const size_t at = raw.starts[i];
      const auto z =
          std::ranges::find_if(zones, [&](const Zone& z) { return z.from <= at && at < z.to; });
      if (z == zones.end()) continue;
      const std::vector<MaskedLine> lines =
          masked_lines(std::string_view(text).substr(z->from, z->to - z->from));
      auto holder = std::ranges::find_if(lines.rbegin(), lines.rend(), [&](const MaskedLine& l) {
        return l.from <= at - z->from;
      });
      ASSERT_NE(holder, lines.rend());
      while (holder + 1 != lines.rend() && (holder + 1)->from == holder->from) ++holder;
      std::string want = holder->text;
      if (holder->ended && want.ends_with('\r')) want.pop_back();
      ASSERT_EQ(got[i], want) << text << "\nline " << i;
    }
  }
}

}  // namespace
}  // namespace mask
