/*
 * Runs both decoders over tables of byte strings and compares each result with the exact text
 * expected. A table row becomes one test: the suite instantiation passes it as the parameter, the
 * TEST_P body reads it through GetParam, and its name field labels the run. The two suites share
 * no state.
 */
#include "os/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::os {
namespace {

struct DecodeCase {
  // Becomes the test's name suffix through the lambda that ends the table, so it must be unique
  // there and hold only letters, digits or underscores.
  const char* name;
  // The UTF-16 rows give a length because their bytes include zeros: without the 6, FF FE 00 AC 41
  // 00 would end after FF FE.
  std::string bytes;
  bool legacy;
  std::string text;
};

class DecodeOutputTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOutputTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode_output(c.bytes, c.legacy), c.text);
}

// Some literals are split because a hex escape takes in every hex digit after it, so \xFF and b
// must stand apart. In the surrogate pair row, 3D D8 00 DE gives the units D83D DE00, which join
// to U+1F600.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOutputTest,
    ::testing::Values(
        DecodeCase{"Empty", "", true, ""},
        DecodeCase{"Utf8KeptWithItsMark", "\xEF\xBB\xBF가 ok", true, "\uFEFF가 ok"},
        DecodeCase{"Utf8MarkThenInvalid",
                   "\xEF\xBB\xBF"
                   "a\xFF"
                   "b",
                   true, "a\uFFFDb"},
        DecodeCase{"InvalidWithoutLegacy", "\xB0\xA1", false, "\uFFFD\uFFFD"},
        DecodeCase{"EucKrHangul", "\xC7\xD1\xB1\xB9\xBE\xEE", true, "한국어"},
        DecodeCase{"EucKrHanja", "\xCA\xA1 \xF9\xD3\xED\xAE", true, "伽 漢字"},
        DecodeCase{"EucKrExtensionSyllable", "\x81\x41", true, "갂"},
        DecodeCase{"EucKrEuroSign", "\xA2\xE6", true, "€"},
        DecodeCase{"EucKrMessage", "\xC0\xDF\xB8\xF8\xB5\xC8 \xB8\xED\xB7\xC9\r\n", true,
                   "잘못된 명령\r\n"},
        DecodeCase{"EucKrLoneLeadAtEnd", "ab\xB0", true, "ab\uFFFD"},
        DecodeCase{"EucKrLeadBeforeControl", "\xB0\n", true, "\uFFFD\n"},
        DecodeCase{"EucKrUnmappedPairBeforeAscii",
                   "\xC9\x41"
                   "b",
                   true, "\uFFFDAb"},
        DecodeCase{"EucKrBytesThatNeverLead",
                   "\x80\xFF"
                   "a",
                   true, "\uFFFD\uFFFDa"},
        DecodeCase{"Utf16LittleEndian", std::string("\xFF\xFE\x00\xAC\x41\x00", 6), true, "가A"},
        DecodeCase{"Utf16BigEndian", std::string("\xFE\xFF\xAC\x00\x00\x41", 6), true, "가A"},
        DecodeCase{"Utf16SurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, "😀"},
        DecodeCase{"Utf16LoneSurrogate", std::string("\xFF\xFE\x3D\xD8\x41\x00", 6), true,
                   "\uFFFDA"},
        DecodeCase{"Utf16OddFinalByte", std::string("\xFF\xFE\x41\x00\x42", 5), true, "A\uFFFD"}),
    [](const auto& info) { return info.param.name; });

struct PieceCase {
  const char* name;
  std::string bytes;
  // A false flag leaves that side's bytes in the piece: with cut_back false, 가 EB 82 has nothing
  // set aside and goes whole to the legacy rule.
  bool cut_front, cut_back;
  std::string text;
};

class DecodePieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(DecodePieceTest, Decodes) {
  const PieceCase& c = GetParam();
  // For 98 가 EB with both cuts, one byte is set aside at each end and the valid middle stays
  // between two U+FFFD.
  EXPECT_EQ(decode_output_piece(c.bytes, c.cut_front, c.cut_back), c.text);
}

// "가나" is EA B0 80 EB 82 98 in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodePieceTest,
    ::testing::Values(PieceCase{"WholeUtf8", "가나", true, true, "가나"},
                      PieceCase{"HeadCutInCharacter", "가\xEB\x82", false, true, "가\uFFFD"},
                      PieceCase{"HeadCutAfterLeadByte", "가\xEB", false, true, "가\uFFFD"},
                      PieceCase{"TailCutInCharacter", "\x82\x98가", true, false, "\uFFFD가"},
                      PieceCase{"TailCutAfterLeadByte", "\x98가", true, false, "\uFFFD가"},
                      PieceCase{"BothCuts", "\x98가\xEB", true, true, "\uFFFD가\uFFFD"},
                      // Without the cut on that side the piece is judged as it is.
                      PieceCase{"UncutEndIsLegacy", "가\xEB\x82", true, false, "媛\uFFFD\uFFFD"},
                      // Still invalid after setting aside: legacy rule on the whole piece.
                      PieceCase{"EucKrStaysEucKr", "\xC7\xD1\xB1\xB9\xB0", false, true,
                                "한국\uFFFD"},
                      PieceCase{"EucKrTailStaysEucKr", "\xB1\xB9\xC7\xD1", true, false, "국한"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvo::os
