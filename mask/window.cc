#include "mask/window.h"

#include <algorithm>

#include "mask/stream.h"
#include "mask/text.h"

namespace mask {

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
  const std::string_view all(held_);
  const std::string_view before = all.substr(0, all.size() - sizes_.lookahead);
  const size_t line_end = before.rfind('\n');
  const size_t cut = line_end != std::string_view::npos ? line_end + 1 : commit_boundary(before);
  if (cut == 0) return false;
  const Masked together = mask_text(all);
  if (together.count == 0) {
    out.append(all.substr(0, cut));
    held_.erase(0, cut);
    return true;
  }
  const Masked head = mask_text(all.substr(0, cut));
  const Masked tail = mask_text(all.substr(cut));
  if (together.text.size() != head.text.size() + tail.text.size() ||
      !together.text.starts_with(head.text) || !together.text.ends_with(tail.text)) {
    return false;
  }
  changed_ = changed_ || head.count > 0;
  out += head.text;
  held_.erase(0, cut);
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
