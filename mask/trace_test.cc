#include "mask/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace mask
