#include "mask/stream.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "mask/patterns.h"
#include "mask/text.h"

namespace mask {
namespace {

// A pending part this short is masked again at every piece.
constexpr size_t kEager = 128;

}  // namespace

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
  std::optional<Cut> cut = find_cut(text, pending, sizes_.lookahead);
  // Past the hold limit a line without a place to cut is cut anyway, off
  // every secret; one secret over most of it is left to grow.
  if (!cut && held >= sizes_.hold_limit) {
    cut = forced_cut(text, sizes_.lookahead);
    if (cut && cut->at == text.size()) cut.reset();
  }
  if (cut) {
    settled_ += cut->at;
    settled_out_ += cut->head.text.size();
    next_try_ = first_try();
  } else {
    // Try again once another window has come in.
    next_try_ = held >= sizes_.hold_limit ? held + sizes_.window
                                          : std::min(held + sizes_.window, sizes_.hold_limit);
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
