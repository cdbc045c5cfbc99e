#include "mask/window.h"

#include <algorithm>

#include "mask/stream.h"
#include "mask/text.h"

namespace mask {

std::optional<Cut> find_cut(std::string_view text, const Masked& together, size_t lookahead) {
  if (text.size() <= lookahead) return std::nullopt;
  const std::string_view before = text.substr(0, text.size() - lookahead);
  const size_t line_end = before.rfind('\n');
  const size_t at = line_end != std::string_view::npos ? line_end + 1 : commit_boundary(before);
  if (at == 0) return std::nullopt;
  if (together.count == 0 && together.text == text) {
    Cut cut{.at = at, .head = {}};
    cut.head.text = text.substr(0, at);
    return cut;
  }
  Masked head = mask_text(text.substr(0, at));
  const Masked tail = mask_text(text.substr(at));
  if (together.text.size() != head.text.size() + tail.text.size() ||
      !together.text.starts_with(head.text) || !together.text.ends_with(tail.text)) {
    return std::nullopt;
  }
  return Cut{.at = at, .head = std::move(head)};
}

void WindowMasker::push(std::string_view piece, std::string& out) {
  held_ += piece;
  while (held_.size() >= next_try_) {
    if (try_commit(out)) {
      next_try_ = first_try();
    } else if (held_.size() >= sizes_.hold_limit) {
      flush(out);
      next_try_ = first_try();
    } else {
      // Try again once another window has come in.
      next_try_ = std::min(held_.size() + sizes_.window, sizes_.hold_limit);
    }
  }
}

void WindowMasker::finish(std::string& out) {
  flush(out);
  next_try_ = first_try();
}

bool WindowMasker::try_commit(std::string& out) {
  std::optional<Cut> cut = find_cut(held_, mask_text(held_), sizes_.lookahead);
  if (!cut) return false;
  changed_ = changed_ || cut->head.count > 0;
  out += cut->head.text;
  held_.erase(0, cut->at);
  return true;
}

void WindowMasker::flush(std::string& out) {
  if (held_.empty()) return;
  Masked m = mask_text(held_);
  changed_ = changed_ || m.count > 0;
  out += m.text;
  held_.clear();
}

}  // namespace mask
