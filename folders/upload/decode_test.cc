/*
 * Checks decoding with one table used twice: once through decode_content on whole content, once
 * through a StreamDecoder fed single bytes. Both tests expect the same text or the same refusal,
 * so a new row covers both paths.
 */
#include "folders/upload/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::upload {
namespace {

using namespace std::string_literals;

struct Case {
  const char* what;
  std::string bytes;
  std::optional<std::string> text;  // none: no text
  bool converted = false;
};

// Rows with zero bytes need the s suffix, as a plain literal would end at the first zero. Some
// literals are split after a hex escape because a following letter such as a would be read as
// another hex digit.
const Case kCases[] = {
    {"UTF-8", "a한\n", "a한\n"},
    {"UTF-8 keeps its mark", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"UTF-8 may hold NUL", "a\0b"s, "a\0b"s},
    {"UTF-16LE with its mark, zero bytes and all",
     "\xFF\xFE"
     "a\0\x5C\xD5"s,
     "a한", true},
    {"UTF-16BE with its mark",
     "\xFE\xFF"
     "\0a\xD5\x5C"s,
     "a한", true},
    {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", true},
    {"UTF-16 mark alone", "\xFF\xFE", "", true},
    {"UTF-16 unpaired surrogate",
     "\xFF\xFE\x3D\xD8"
     "a\0"s,
     std::nullopt},
    {"UTF-16 odd length",
     "\xFF\xFE"
     "a\0b"s,
     std::nullopt},
    {"UTF-16 holding U+0000",
     "\xFF\xFE"
     "a\0\0\0"s,
     std::nullopt},
    {"EUC-KR", "\xC7\xD1\xB1\xDB ok", "한글 ok", true},
    {"EUC-KR cut after a lead byte", "\xC7\xD1\xB1", std::nullopt},
    {"one byte goes to EUC-KR", "\xB0", std::nullopt},
    {"EUC-KR pair that maps to nothing", "\xC9\x41", std::nullopt},
    {"NUL without a mark", "\xC7\xD1\0"s, std::nullopt},
    {"a broken UTF-8 mark", "\xEF\xBB\xBF\xC7\xD1", std::nullopt},
};

TEST(UploadDecode, WholeContent) {
  for (const Case& c : kCases) {
    const auto got = decode_content(c.bytes);
    // A mismatch here ends the whole test, since the text below could not be compared. The EXPECT
    // checks let later rows run.
    ASSERT_EQ(got.has_value(), c.text.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->text, *c.text) << c.what;
    EXPECT_EQ(got->converted, c.converted) << c.what;
  }
}

// Fed one byte at a time, every content decodes as it does whole.
TEST(UploadDecode, PiecesGiveWhatTheWholeGives) {
  for (const Case& c : kCases) {
    // An unconverted result comes only from the valid UTF-8 branch, so this recovers the flag
    // choose_encoding needs.
    const bool valid = decode_content(c.bytes) && !decode_content(c.bytes)->converted;
    const Encoding e = choose_encoding(std::string_view(c.bytes).substr(0, 3), valid,
                                       c.bytes.find('\0') != std::string::npos);
    std::string out;
    bool ok = e != Encoding::None;
    if (ok) {
      StreamDecoder d(e);
      const std::string body = c.bytes.substr(mark_length(e));
      // Each character longer than a byte passes through carry_. For C7 D1 B1, the pair decodes,
      // B1 stays held and finish returns false.
      for (char b : body) ok = ok && d.feed(std::string_view(&b, 1), out);
      ok = ok && d.finish();
    }
    EXPECT_EQ(ok, c.text.has_value()) << c.what;
    // A refused row may have left its good beginning in `out`, so the text is compared only on
    // success.
    if (ok && c.text) {
      EXPECT_EQ(out, *c.text) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvo::upload
