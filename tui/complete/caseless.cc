/*
 * Brings names into a form whose bytes can be compared directly, one for matching and one for
 * ordering.
 */
#include "tui/complete/caseless.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/utf8.h"
#include "remote/shell/unicode_text.h"

namespace tui {

std::string fold_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8::make_valid(text));
  // Folding can lengthen a text ("ß" becomes "ss"), so offsets in the result do not fit the input.
  s.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool caseless_less(std::string_view a, std::string_view b) {
  return remote::full_lower(a) < remote::full_lower(b);
}

}  // namespace tui
