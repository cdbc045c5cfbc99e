/*
 * Maps case and reads character properties through ICU. Both case functions share mapped_case,
 * which repairs the UTF-8 first and then converts to ICU's UTF-16 string and back.
 */
#include "remote/shell/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/utf8.h"

namespace remote {

namespace {
std::string mapped_case(std::string_view text, bool upper) {
  const std::string valid = utf8::make_valid(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(valid);
  // The root locale keeps the result the same on every machine; under a Turkish one "I" would
  // lower-case to a dotless i.
  if (upper) {
    s.toUpper(icu::Locale::getRoot());
  } else {
    s.toLower(icu::Locale::getRoot());
  }
  std::string out;
  s.toUTF8String(out);
  return out;
}
}  // namespace

std::string full_lower(std::string_view text) {
  return mapped_case(text, false);
}

std::string full_upper(std::string_view text) {
  return mapped_case(text, true);
}

bool is_alphabetic(char32_t c) {
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

bool is_numeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace remote
