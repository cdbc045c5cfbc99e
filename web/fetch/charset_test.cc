/*
 * Pins the two charset functions by example: a label is looked up, the encoding found goes to
 * decode_page, and the result is compared as UTF-8 bytes. Outside the label test, lookups are
 * dereferenced unchecked, so a label must be known before its decoder can be tried. The tests
 * share no state.
 */
#include "web/fetch/charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace web {
namespace {

TEST(EncodingForLabel, StandardLabelsAndAliases) {
  // Several labels fold into one encoding, as in browsers: ISO-8859-1 and us-ascii both give
  // windows-1252, and gb2312 gives GBK. " Korean\t" covers trimming and case at once.
  const std::pair<std::string, std::string> cases[] = {
      {"euc-kr", "EUC-KR"},
      {" Korean\t", "EUC-KR"},
      {"KS_C_5601-1987", "EUC-KR"},
      {"windows-949", "EUC-KR"},
      {"utf8", "UTF-8"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"latin5", "windows-1254"},
      {"x-sjis", "Shift_JIS"},
      {"gb2312", "GBK"},
      {"big5-hkscs", "Big5"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"iso-2022-kr", "replacement"},
      {"iso-8859-16", "ISO-8859-16"},
  };
  for (const auto& [label, name] : cases) {
    const auto e = encoding_for_label(label);
    // Ends the test when the lookup gives nothing, because the next line dereferences the result.
    ASSERT_TRUE(e) << label;
    EXPECT_EQ(e->name, name) << label;
  }
  // Trimming takes ASCII white space only, so the no-break space (C2 A0) after euc-kr stays and
  // spoils the label. Underscore and hyphen are not interchangeable either, hence euc_kr.
  for (const std::string label : {"", "bogus", "utf-7", "euc_kr", "euc-kr\xC2\xA0", "utf-8 x"})
    EXPECT_FALSE(encoding_for_label(label)) << label;
}

TEST(DecodePage, EveryEncodingDecodesWhatItNames) {
  // The UTF-16BE bytes need their explicit length of 4: they start with a zero byte, where a plain
  // C string would end.
  const std::pair<std::string, std::string> cases[] = {
      {"EUC-KR", "\xC7\xD1\xB1\xDB"},               // 한글
      {"windows-1252", "caf\xE9 \x80"},             // café €
      {"ISO-8859-16", "\xAA\xBA"},                  // Șș
      {"Shift_JIS", "\x82\xA0"},                    // あ
      {"GBK", "\xD6\xD0"},                          // 中
      {"Big5", "\xA4\xA4"},                         // 中
      {"EUC-JP", "\xA4\xA2"},                       // あ
      {"KOI8-R", "\xF0\xD2\xC9"},                   // При
      {"UTF-16BE", std::string("\0A\xD5\x5C", 4)},  // A한
      {"x-user-defined", "a\x80"},
  };
  // Matched to cases by index, so both lists must keep the same order. The last one is U+F780, to
  // which x-user-defined maps byte 80.
  const std::string wants[] = {"한글", "café €", "Șș",  "あ",  "中",
                               "中",   "あ",     "При", "A한", "a\xEF\x9E\x80"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [name, bytes] = cases[i];
    EXPECT_EQ(decode_page(bytes, *encoding_for_label(name)), wants[i]) << name;
  }
}

TEST(DecodePage, AsciiThroughEveryEncodingOfTheTable) {
  // Each label's encoding has a working decoder: plain ASCII comes through
  // unchanged (UTF-16 and the replacement encoding read bytes differently).
  const std::string labels[] = {
      "ibm866",       "iso-8859-2",     "iso-8859-3",     "iso-8859-4",   "iso-8859-5",
      "iso-8859-6",   "iso-8859-7",     "iso-8859-8",     "iso-8859-8-i", "iso-8859-10",
      "iso-8859-13",  "iso-8859-14",    "iso-8859-15",    "iso-8859-16",  "koi8-r",
      "koi8-u",       "macintosh",      "windows-874",    "windows-1250", "windows-1251",
      "windows-1252", "windows-1253",   "windows-1254",   "windows-1255", "windows-1256",
      "windows-1257", "windows-1258",   "x-mac-cyrillic", "gbk",          "gb18030",
      "big5",         "euc-jp",         "iso-2022-jp",    "shift_jis",    "euc-kr",
      "utf-8",        "x-user-defined",
  };
  for (const std::string& label : labels)
    EXPECT_EQ(decode_page("<p>plain 123</p>", *encoding_for_label(label)), "<p>plain 123</p>")
        << label;
  // The replacement encoding gives a single U+FFFD for the whole input, here for eight bytes, and
  // nothing for empty input.
  EXPECT_EQ(decode_page("anything", *encoding_for_label("replacement")), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_page("", *encoding_for_label("replacement")), "");
}

TEST(DecodePage, ByteOrderMarkWinsAndGoes) {
  const std::string le = std::string("\xFF\xFE", 2) + std::string("h\0i\0", 4);
  const std::string be = std::string("\xFE\xFF", 2) + std::string("\0h\0i", 4);
  // The encoding passed in disagrees with the mark in these three calls, so only the mark can
  // produce the right text.
  EXPECT_EQ(decode_page(le, kUtf8), "hi");
  EXPECT_EQ(decode_page(be, *encoding_for_label("euc-kr")), "hi");
  EXPECT_EQ(decode_page("\xEF\xBB\xBF\xED\x95\x9C", *encoding_for_label("latin1")), "한");
  // Malformed input becomes U+FFFD, never an error.
  EXPECT_EQ(decode_page("a\xFF"
                        "b",
                        kUtf8),
            "a\xEF\xBF\xBD"
            "b");
  // C7 opens a two-byte EUC-KR character; cut off by the end of the input, it still leaves one
  // U+FFFD.
  EXPECT_EQ(decode_page("\xC7", *encoding_for_label("euc-kr")), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace web
