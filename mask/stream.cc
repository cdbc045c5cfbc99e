#include "mask/stream.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "mask/patterns.h"
#include "mask/text.h"

namespace mask {
namespace {

// A trigger word is at most this many bytes long (eleven characters, each
// of up to three bytes when a letter is written in a folding form such as
// the Kelvin sign).
constexpr size_t kTriggerReach = 64;

// A pending part this short is masked again at every piece.
constexpr size_t kEager = 128;

// True when text[at] starts a multi-byte character whose end has not come yet.
bool cut_short(std::string_view text, size_t at) {
  return utf8::unfinished_tail(text) == text.size() - at;
}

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
  size_t i = decoded_;
  while (i < text.size() && !cut_short(text, i)) {
    const char32_t c = utf8::next(text, i);
    if (c == '\n') {
      line_start_ = i;
      searched_ = i;
      keyword_ = false;
    }
    if (utf8::is_white_space(c)) after_space_ = i;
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

StreamMasker::Update StreamMasker::push(std::string_view piece) {
  received_ += piece;
  scan_.advance(received_);
  const size_t boundary = scan_.boundary();
  if (boundary <= committed_) return {};
  // Masking costs the pending part: wait until the new text pays for it.
  if (boundary - settled_ > kEager + 2 * (boundary - committed_)) return {};
  Masked pending;
  Update update = commit(settled_, settled_out_, boundary, pending);
  settle(boundary, pending);
  return update;
}

StreamMasker::Update StreamMasker::finish() {
  const size_t end = received_.size();
  if (end <= committed_ && settled_ == 0) return {};
  Masked whole;
  Update update = commit(0, 0, end, whole);
  settled_ = 0;
  settled_out_ = 0;
  next_try_ = first_try();
  return update;
}

StreamMasker::Update StreamMasker::commit(size_t from, size_t out_from, size_t boundary,
                                          Masked& masked) {
  masked = mask_text(std::string_view(received_).substr(from, boundary - from));
  committed_ = boundary;
  const std::string_view before = std::string_view(output_).substr(out_from);
  const size_t same =
      std::mismatch(before.begin(), before.end(), masked.text.begin(), masked.text.end()).first -
      before.begin();
  Update update;
  if (same == before.size() && same == masked.text.size()) return update;
  update.kind = same == before.size() ? Update::Kind::Append : Update::Kind::Replace;
  update.keep = out_from + same;
  update.text = masked.text.substr(same);
  output_.resize(update.keep);
  output_ += update.text;
  return update;
}

void StreamMasker::settle(size_t boundary, const Masked& pending) {
  const size_t held = boundary - settled_;
  if (held < next_try_) return;
  const std::string_view text = std::string_view(received_).substr(settled_, held);
  if (std::optional<Cut> cut = find_cut(text, pending, sizes_.lookahead)) {
    settled_ += cut->at;
    settled_out_ += cut->head.text.size();
    next_try_ = first_try();
  } else if (held >= sizes_.hold_limit) {
    settled_ = boundary;
    settled_out_ = output_.size();
    next_try_ = first_try();
  } else {
    // Try again once another window has come in.
    next_try_ = std::min(held + sizes_.window, sizes_.hold_limit);
  }
}

void StreamMasker::truncate(size_t length) {
  if (length >= received_.size()) return;
  received_.resize(std::max(length, committed_));
  scan_.restart(received_);
}

void StreamMasker::reset() {
  *this = StreamMasker(sizes_);
}

}  // namespace mask
