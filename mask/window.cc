#include "mask/window.h"

#include <algorithm>

#include "base/utf8.h"
#include "mask/text.h"
#include "mask/trace.h"

namespace mask {
namespace {

// Where `text` may be cut, as find_cut says, read by `scan` from the text
// short of the look-ahead; 0 for nowhere.
size_t cut_place(const BoundaryScan& scan) {
  return scan.line_start() > 0 ? scan.line_start() : scan.boundary();
}

// Where a forced cut goes when no secret crosses it: right after a blank, a
// quote, "<" or ">" at or before `at` (no run of token, key or Base64
// characters, no bare value and no URL password goes through one, so a run
// that the text's end made too short to mask yet is not cut), looked for
// within `reach` bytes; else at `at`.
size_t forced_place(std::string_view text, size_t at, size_t reach) {
  const size_t stop = at > reach ? at - reach : 0;
  for (size_t i = at; i > stop; --i) {
    const char c = text[i - 1];
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == '"' || c == '\'' || c == '<' || c == '>')
      return i;
  }
  return utf8::char_start(text, at);
}

}  // namespace

std::optional<Cut> find_cut(std::string_view text, const Masked& together, size_t lookahead) {
  if (text.size() <= lookahead) return std::nullopt;
  BoundaryScan scan;
  scan.restart(text.substr(0, text.size() - lookahead));
  const size_t at = cut_place(scan);
  if (at == 0) return std::nullopt;
  return cut_at(text, together, at);
}

std::optional<Cut> cut_at(std::string_view text, const Masked& together, size_t at) {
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

std::optional<Cut> forced_cut(std::string_view text, size_t lookahead) {
  if (text.size() <= lookahead) return std::nullopt;
  Traced t = mask_traced(text);
  size_t at = forced_place(text, text.size() - lookahead, lookahead);
  if (const Trace::Span* s = t.trace.across(at)) at = s->from >= text.size() / 2 ? s->from : s->to;
  Cut cut{.at = at, .head = {}};
  for (const Trace::Span& s : t.trace.spans()) {
    if (s.from >= at) break;
    ++cut.head.count;
  }
  t.masked.text.resize(t.trace.masked_offset(at));
  cut.head.text = std::move(t.masked.text);
  return cut;
}

void WindowMasker::push(std::string_view piece, std::string& out) {
  held_ += piece;
  while (held_.size() >= next_try_) {
    if (try_commit(out)) {
      next_try_ = first_try();
    } else if (held_.size() >= sizes_.hold_limit) {
      force_cut(out);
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
  if (held_.size() <= sizes_.lookahead) return false;
  // The place is found before anything is masked: a text with no place to
  // cut (one long line without blanks) is masked once, at the hold limit.
  const std::string_view before =
      std::string_view(held_).substr(0, held_.size() - sizes_.lookahead);
  if (scanned_) {
    scan_.advance(before);
  } else {
    scan_.restart(before);
    scanned_ = true;
  }
  const size_t at = cut_place(scan_);
  if (at == 0) return false;
  std::optional<Cut> cut = cut_at(held_, mask_text(held_), at);
  if (!cut) return false;
  changed_ = changed_ || cut->head.count > 0;
  out += cut->head.text;
  held_.erase(0, cut->at);
  scanned_ = false;
  return true;
}

void WindowMasker::force_cut(std::string& out) {
  std::optional<Cut> cut = forced_cut(held_, sizes_.lookahead);
  if (!cut) {
    flush(out);
    return;
  }
  // Also when the cut is at the end: the text is masked whole.
  scanned_ = false;
  changed_ = changed_ || cut->head.count > 0;
  out += cut->head.text;
  held_.erase(0, cut->at);
}

void WindowMasker::flush(std::string& out) {
  scanned_ = false;
  if (held_.empty()) return;
  Masked m = mask_text(held_);
  changed_ = changed_ || m.count > 0;
  out += m.text;
  held_.clear();
}

}  // namespace mask
