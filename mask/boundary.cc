#include "mask/boundary.h"

#include <algorithm>

#include "base/utf8.h"
#include "mask/patterns.h"

namespace mask {
namespace {

// A trigger word is at most this many bytes long (eleven characters, each
// of up to three bytes when a letter is written in a folding form such as
// the Kelvin sign).
constexpr size_t kTriggerReach = 64;

}  // namespace

void BoundaryScan::restart(std::string_view text) {
  *this = {};
  line_start_ = text.rfind('\n') + 1;  // 0 when there is none
  after_space_ = line_start_;
  decoded_ = line_start_;
  searched_ = line_start_;
  advance(text);
}

void BoundaryScan::advance(std::string_view text) {
  // A multi-byte character cut short at the end waits for its last bytes.
  const size_t stop = text.size() - utf8::unfinished_tail(text);
  size_t i = decoded_;
  while (i < stop) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // ASCII, most of any text, without decoding: the blanks are tab to
      // carriage return and the space.
      ++i;
      if (b == '\n') {
        line_start_ = i;
        searched_ = i;
        keyword_ = false;
      }
      if (b == ' ' || (b >= '\t' && b <= '\r')) after_space_ = i;
      continue;
    }
    if (utf8::is_white_space(utf8::next(text, i))) after_space_ = i;
  }
  decoded_ = i;
  if (keyword_ || searched_ >= text.size()) return;
  // A trigger word ending in the new text starts at most its reach before it.
  size_t from = std::max(searched_ - std::min(searched_, kTriggerReach), line_start_);
  // Back to a character's start, but three steps at most: the text need not
  // be UTF-8, and a long run of stray bytes must not be walked at every piece.
  for (int back = 0; back < 3 && from > line_start_ && utf8::is_continuation(text[from]); ++back)
    --from;
  keyword_ = RE2::PartialMatch(text.substr(from), keyword_pattern().re);
  searched_ = text.size();
}

size_t commit_boundary(std::string_view received) {
  BoundaryScan scan;
  scan.restart(received);
  return scan.boundary();
}

}  // namespace mask
