#include "mask/trace.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "mask/random_texts.h"
#include "mask/zones.h"

namespace mask {
namespace {

// The masked text is the input's text between the stretches, in order, with
// each stretch's output in its place.
std::string rebuilt(std::string_view text, const Traced& t) {
  std::string out;
  size_t at = 0;
  for (const Trace::Span& s : t.trace.spans()) {
    EXPECT_LE(at, s.from);
    EXPECT_LT(s.from, s.to);
    out += text.substr(at, s.from - at);
    out += std::string_view(t.masked.text).substr(s.out_from, s.out_to - s.out_from);
    at = s.to;
  }
  out += text.substr(at);
  return out;
}

TEST(MaskTraced, TellsWhereEachReplacementCameFrom) {
  struct Case {
    std::string text;
    std::vector<std::string> covered;  // the input under each stretch
  };
  const std::vector<Case> cases = {
      {"nothing here", {}},
      {"a password=hunter2 and AKIAIOSFODNN7EXAMPLE end",
       {"password=hunter2", "AKIAIOSFODNN7EXAMPLE"}},
      // A later pass masks an element whose text an earlier one had masked:
      // one stretch from the tag to the closing "</".
      {"x <token>Bearer abcdefghijk</token> y", {"<token>Bearer abcdefghijk</"}},
      {"한글 url=https://me:pässwörd@host/ 끝", {"://me:pässwörd@"}},
      // A later pass masks only the start of what an earlier one wrote: the
      // Base64 run of a name whose value was masked.
      {"QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdopassword: hunter2 end",
       {"QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdopassword: hunter2"}},
      {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\nghp_"
       "0123456789abcdefghijABCDEFGHIJ\n",
       {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----",
        "ghp_0123456789abcdefghijABCDEFGHIJ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Traced t = mask_traced(c.text);
    EXPECT_EQ(t.masked.text, mask_text(c.text).text);
    EXPECT_EQ(rebuilt(c.text, t), t.masked.text);
    std::vector<std::string> covered;
    for (const Trace::Span& s : t.trace.spans())
      covered.push_back(c.text.substr(s.from, s.to - s.from));
    EXPECT_EQ(covered, c.covered);
  }
}

// Only the markers a replacement wrote: not one the text held itself, even
// beside a replacement, and every one a stretch holds.
TEST(MaskTraced, TellsWhereTheMarkersItWroteStand) {
  struct Case {
    std::string text;
    std::vector<std::string> wrote;
  };
  const std::vector<Case> cases = {
      {"a [MASKED:secret] b", {}},
      {"[MASKED:secret] password=hunter2 [MASKED:token] ghp_0123456789abcdefghijABCDEFGHIJ",
       {"[MASKED:secret]", "[MASKED:token]"}},
      {"QmFzZTY0IGVuY29kZWQgdGV4dCB0aGF0IGlzIGxvbmcgZW5vdWdopassword: hunter2 end",
       {"[MASKED:high_entropy]", "[MASKED:secret]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Traced t = mask_traced(c.text);
    std::vector<std::string> wrote;
    for (const Marker& m : t.trace.markers(t.masked.text))
      wrote.push_back(t.masked.text.substr(m.from, m.to - m.from));
    EXPECT_EQ(wrote, c.wrote);
  }
  const std::string text = "x [MASKED:secret] password=hunter2";
  const Traced t = mask_traced(text);
  EXPECT_EQ(t.trace.markers(t.masked.text), (std::vector<Marker>{{27, 42}}));
}

TEST(MaskTraced, FindsTheStretchAcrossAnOffset) {
  const std::string text = "k password=hunter2 v";
  const Traced t = mask_traced(text);
  ASSERT_EQ(t.masked.text, "k password=[MASKED:secret] v");
  const size_t from = text.find("password");
  const size_t to = text.find(" v");
  EXPECT_EQ(t.trace.across(from), nullptr);  // a stretch that begins there is not cut
  EXPECT_EQ(t.trace.across(to), nullptr);
  ASSERT_NE(t.trace.across(from + 1), nullptr);
  EXPECT_EQ(t.trace.across(to - 1)->from, from);
  EXPECT_EQ(t.trace.masked_offset(from), from);
  EXPECT_EQ(t.masked.text.substr(t.trace.masked_offset(to)), " v");
}

TEST(MaskTraced, TextThatIsNotUtf8IsOneStretch) {
  const std::string text = "abc\xff password=x";
  const Traced t = mask_traced(text);
  ASSERT_EQ(t.trace.spans().size(), 1u);
  EXPECT_EQ(t.trace.spans()[0].from, 0u);
  EXPECT_EQ(t.trace.spans()[0].to, text.size());
  EXPECT_NE(t.trace.across(1), nullptr);
}

// Two Base64 runs inside what the name/value pass wrote for a long name: the
// later pass replaces both, and the one stretch it leaves covers the name and
// its value whole, so that the lines after it are placed where they stand.
TEST(MaskTraced, ReplacementsInsideAnEarlierOneMakeOneStretch) {
  const std::string text =
      "\raeda9ccAaeec63e77782c70e4f0271133A0a2a18Aghp_R8dKq7ZxWm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Udapi_key:"
      "\n  deadbeefdeadbeefdeadbeefdeadbeef\n\nx6b3444c05cac5442a603364762e5\r\n";
  const Traced t = mask_traced(text);
  ASSERT_EQ(t.masked.text,
            "\r[MASKED:high_entropy]_[MASKED:high_entropy]_key:\n  [MASKED:secret]\n\n"
            "x6b3444c05cac5442a603364762e5\r\n");
  const size_t last = text.find("x6b");
  EXPECT_EQ(t.masked.text.substr(t.trace.masked_offset(last)), "x6b3444c05cac5442a603364762e5\r\n");
  EXPECT_EQ(t.trace.across(last), nullptr);
  std::vector<std::string> wrote;
  for (const Marker& m : t.trace.markers(t.masked.text))
    wrote.push_back(t.masked.text.substr(m.from, m.to - m.from));
  EXPECT_EQ(wrote, (std::vector<std::string>{"[MASKED:high_entropy]", "[MASKED:high_entropy]",
                                             "[MASKED:secret]"}));

  const std::vector<MaskedLine> lines = masked_lines(text);
  std::vector<size_t> starts;
  std::vector<std::vector<Marker>> markers;
  for (const MaskedLine& l : lines) {
    starts.push_back(l.from);
    markers.push_back(l.markers);
  }
  EXPECT_EQ(starts, (std::vector<size_t>{0, 92, 127, 128}));
  EXPECT_EQ(markers, (std::vector<std::vector<Marker>>{{{1, 22}, {23, 44}}, {{2, 17}}, {}, {}}));

  ASSERT_EQ(t.trace.spans().size(), 1u);
  const Trace::Span& s = t.trace.spans()[0];
  EXPECT_EQ(t.trace.across(text.find("deadbeef")), &s);
  EXPECT_EQ(
      text.substr(s.from, s.to - s.from),
      "aeda9ccAaeec63e77782c70e4f0271133A0a2a18Aghp_R8dKq7ZxWm3Lp9Vt2Wn5Yb8Cj4Hs6Fg1Ae0Udapi_key:"
      "\n  deadbeefdeadbeefdeadbeefdeadbeef");
  EXPECT_EQ(t.masked.text.substr(s.out_from, s.out_to - s.out_from),
            "[MASKED:high_entropy]_[MASKED:high_entropy]_key:\n  [MASKED:secret]");
}

// Over random texts of secret pieces: the stretches are in order and apart,
// the masked text is the input with each stretch's output in its place, an
// offset outside them leads to its own byte, the markers the trace finds are
// those the replacements wrote, and the masked lines agree with all that.
TEST(MaskTraced, KeepsItsPromisesOverRandomTexts) {
  std::vector<std::string> pieces = secret_pieces();
  // Base64 and hex runs that a secret name and a vendor token can run into,
  // and a marker the text holds itself.
  for (const char* more : {"aeda9ccAaeec63e77782c70e4f0271133A0a2a18A", "deadbeefdeadbeef",
                           "Zx9Qw8Er7Ty6Ui5Op4As", "-", "_", "[MASKED:secret]"})
    pieces.emplace_back(more);
  RandomTexts texts(pieces, 20261216, 30);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = texts.next();
    SCOPED_TRACE(testing::PrintToString(text));
    const Traced t = mask_traced(text);
    const std::string& masked = t.masked.text;
    ASSERT_EQ(masked, mask_text(text).text);
    const std::vector<Trace::Span>& spans = t.trace.spans();
    for (size_t i = 0; i < spans.size(); ++i) {
      ASSERT_LT(spans[i].from, spans[i].to);
      ASSERT_LE(spans[i].out_from, spans[i].out_to);
      if (i > 0) {
        ASSERT_LE(spans[i - 1].to, spans[i].from);
        ASSERT_LE(spans[i - 1].out_to, spans[i].out_from);
      }
    }
    ASSERT_EQ(rebuilt(text, t), masked);
    size_t span = 0;
    for (size_t at = 0; at < text.size(); ++at) {
      while (span < spans.size() && spans[span].to <= at) ++span;
      if (span < spans.size() && spans[span].from < at) {
        ASSERT_EQ(t.trace.across(at), &spans[span]) << at;
        continue;
      }
      ASSERT_EQ(t.trace.across(at), nullptr) << at;
      if (span < spans.size() && spans[span].from == at) continue;
      const size_t out = t.trace.masked_offset(at);
      ASSERT_LT(out, masked.size()) << at;
      ASSERT_EQ(masked[out], text[at]) << at;
    }
    // Every marker of the masked text that lies in a stretch's output was
    // written; one between the stretches is the input's own.
    std::vector<Marker> written;
    std::vector<Marker> all;
    add_markers_in(masked, 0, all);
    for (const Marker& m : all)
      if (std::ranges::any_of(spans, [&](const Trace::Span& s) {
            return s.out_from <= m.from && m.to <= s.out_to;
          }))
        written.push_back(m);
    ASSERT_EQ(t.trace.markers(masked), written);

    // The line ends replacements kept are line ends of both texts, in
    // order, each within one stretch.
    const std::vector<Trace::LineEnd>& ends = t.trace.line_ends();
    for (size_t i = 0; i < ends.size(); ++i) {
      ASSERT_EQ(text[ends[i].in], '\n');
      ASSERT_EQ(masked[ends[i].out], '\n');
      if (i > 0) {
        ASSERT_LT(ends[i - 1].in, ends[i].in);
        ASSERT_LT(ends[i - 1].out, ends[i].out);
      }
      ASSERT_TRUE(std::ranges::any_of(spans, [&](const Trace::Span& s) {
        return s.from <= ends[i].in && ends[i].in < s.to && s.out_from <= ends[i].out &&
               ends[i].out < s.out_to;
      }));
    }

    // The lines of the masked text, each placed at an input line: the one
    // it begins on, or inside a replacement one that it covers; never past
    // the last. The first masked line placed at a line is the one a line
    // read shows for it, and so is the one before a line taken in.
    const auto next_line = [&](size_t begin) {
      return std::min(text.find('\n', begin), text.size() - 1) + 1;
    };
    size_t at = 0;
    std::vector<Marker> in_lines;
    std::vector<size_t> starts;  // of the masked lines
    const std::vector<MaskedLine> lines = masked_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      const MaskedLine& line = lines[i];
      ASSERT_EQ(masked.substr(at, line.text.size()), line.text);
      ASSERT_LT(line.from, text.size());
      ASSERT_TRUE(line.from == 0 || text[line.from - 1] == '\n') << line.from;
      if (i > 0) {
        ASSERT_LE(lines[i - 1].from, line.from);
      }
      const auto inside = std::ranges::find_if(
          spans, [&](const Trace::Span& s) { return s.out_from < at && at < s.out_to; });
      if (inside == spans.end()) {
        ASSERT_EQ(t.trace.masked_offset(line.from), at);
      } else {
        ASSERT_LT(inside->from, next_line(line.from));
        ASSERT_LE(line.from, inside->to);
      }
      starts.push_back(at);
      for (const Marker& m : line.markers) in_lines.push_back({at + m.from, at + m.to});
      at += line.text.size() + (line.ended ? 1 : 0);
    }
    ASSERT_EQ(at, masked.size());
    ASSERT_EQ(in_lines, written);
    for (size_t begin = 0, i = 0; begin < text.size(); begin = next_line(begin)) {
      while (i + 1 < lines.size() && lines[i + 1].from <= begin) ++i;
      while (i > 0 && lines[i - 1].from == lines[i].from) --i;
      const size_t shown = t.trace.masked_line(begin);
      ASSERT_LE(starts[i], shown) << begin;
      ASSERT_LE(shown, starts[i] + lines[i].text.size()) << begin;
    }
  }
}

}  // namespace
}  // namespace mask
