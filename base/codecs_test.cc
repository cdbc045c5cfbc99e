/*
 * Checks that EUC-KR encoding gives back the bytes that were decoded and refuses text it cannot
 * express, and that the exact decoders give none for malformed input.
 */
#include "base/codecs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace codecs {
namespace {

TEST(EncodeEucKr, RoundTripsAndRefusesWhatItLacks) {
  EXPECT_EQ(encode_euc_kr("한국어 ok\r\n"), "\xC7\xD1\xB1\xB9\xBE\xEE ok\r\n");
  // Hanja, the extension syllables and the euro sign come back to their pairs.
  for (std::string_view bytes : {"\xCA\xA1 \xF9\xD3\xED\xAE", "\x81\x41", "\xA2\xE6"}) {
    // Holds only for a pair that is the first to decode to its character; a later duplicate would
    // come back as the first.
    EXPECT_EQ(encode_euc_kr(decode_euc_kr(bytes)), bytes);
  }
  EXPECT_EQ(encode_euc_kr("한 😀"), std::nullopt);      // no EUC-KR form
  EXPECT_EQ(encode_euc_kr("\xC2\x80"), std::nullopt);  // U+0080 is not ASCII
  EXPECT_EQ(encode_euc_kr("\xFF"), std::nullopt);      // not UTF-8
}

TEST(ExactDecoders, GiveNoneWhereTheLossyOnesWriteAReplacement) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> euc_kr;
  };
  const Case cases[] = {
      {"Ascii", "plain\r\n", "plain\r\n"},         {"Hangul", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
      {"ExtensionSyllable", "\x81\x41", "갂"},     {"LoneLeadAtEnd", "ab\xB0", std::nullopt},
      {"LeadBeforeAscii", "\xB0\n", std::nullopt}, {"UnmappedPair", "\xC9\x41", std::nullopt},
      {"NeverALead", "\x80", std::nullopt},        {"HighestByte", "a\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_euc_kr_exact(c.bytes), c.euc_kr) << c.name;
    // Rows without an expected text are malformed, and only their exact result is compared.
    if (c.euc_kr) {
      EXPECT_EQ(decode_euc_kr(c.bytes), *c.euc_kr) << c.name;
    }
  }

  // The explicit lengths keep the zero bytes, where a plain C string would end.
  EXPECT_EQ(decode_utf16_exact(std::string("\x00\xAC\x41\x00", 4), false), "가A");
  EXPECT_EQ(decode_utf16_exact(std::string("\xAC\x00\x00\x41", 4), true), "가A");
  // Units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(decode_utf16_exact(std::string("\x3D\xD8\x00\xDE", 4), false), "😀");
  EXPECT_EQ(decode_utf16_exact(std::string("\x41\x00\x42", 3), false), std::nullopt);
  // A leading half followed by 'A' has no partner.
  EXPECT_EQ(decode_utf16_exact(std::string("\x3D\xD8\x41\x00", 4), false), std::nullopt);
  EXPECT_EQ(decode_utf16_exact(std::string("\x00\xDE", 2), false), std::nullopt);
  EXPECT_EQ(decode_utf16_exact(std::string("\x3D\xD8", 2), false), std::nullopt);
}

}  // namespace
}  // namespace codecs
