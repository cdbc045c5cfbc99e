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

// The start of the line that holds `at`.
size_t line_start(std::string_view text, size_t at) {
  const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// forced_cut of a text already masked with its trace.
Cut forced_cut_of(std::string_view text, Traced t, size_t lookahead) {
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

}  // namespace

std::optional<Cut> find_cut(std::string_view text, const Masked& together, size_t lookahead,
                            End end) {
  if (text.size() <= lookahead) return std::nullopt;
  BoundaryScan scan;
  scan.restart(text.substr(0, text.size() - lookahead));
  const size_t at = cut_place(scan);
  if (at == 0) return std::nullopt;
  return cut_at(text, together, at, end);
}

std::optional<Cut> cut_at(std::string_view text, const Masked& together, size_t at, End end) {
  if (together.count == 0 && together.text == text) {
    Cut cut{.at = at, .head = {}};
    cut.head.text = text.substr(0, at);
    return cut;
  }
  Masked head = mask_text(text.substr(0, at), end);
  const Masked tail = mask_text(text.substr(at), end);
  if (together.text.size() != head.text.size() + tail.text.size() ||
      !together.text.starts_with(head.text) || !together.text.ends_with(tail.text)) {
    return std::nullopt;
  }
  return Cut{.at = at, .head = std::move(head)};
}

std::optional<Cut> forced_cut(std::string_view text, size_t lookahead, End end) {
  if (text.size() <= lookahead) return std::nullopt;
  return forced_cut_of(text, mask_traced(text, end), lookahead);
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
      // Try again once another window has come in, and no sooner than the
      // held text has doubled: each try masks all of it.
      next_try_ =
          std::min(std::max(held_.size() + sizes_.window, 2 * held_.size()), sizes_.hold_limit);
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
  size_t at = cut_place(scan_);
  if (at == 0) return false;
  const Traced t = mask_traced(held_, End::Open);
  // A secret across the place is cut before the line it begins on; the
  // lines of a value still open from the first line on are handed on.
  if (const Trace::Span* s = t.trace.across(at)) {
    at = line_start(held_, s->from);
    if (at == 0) return hand_on_open_value(t, held_.size() - sizes_.lookahead, out);
  }
  if (at == 0) return false;
  std::optional<Cut> cut = cut_at(held_, t.masked, at, End::Open);
  if (!cut) return false;
  changed_ = changed_ || cut->head.count > 0;
  emit(cut->head.text, out);
  held_.erase(0, cut->at);
  scanned_ = false;
  return true;
}

void WindowMasker::force_cut(std::string& out) {
  if (held_.size() <= sizes_.lookahead) {
    flush(out);
    return;
  }
  Traced t = mask_traced(held_, End::Open);
  if (hand_on_open_value(t, held_.size() - sizes_.lookahead, out)) return;
  scanned_ = false;
  // Also when the cut is at the end: the text is masked whole.
  Cut cut = forced_cut_of(held_, std::move(t), sizes_.lookahead);
  changed_ = changed_ || cut.head.count > 0;
  emit(cut.head.text, out);
  held_.erase(0, cut.at);
}

bool WindowMasker::hand_on_open_value(const Traced& t, size_t point, std::string& out) {
  const Trace::Span* s = t.trace.across(point);
  if (!s || s->to != held_.size()) return false;
  const size_t from = line_start(held_, s->from);
  const size_t first_end = held_.find('\n', s->from);
  const size_t cut = line_start(held_, point);
  if (first_end == std::string::npos || cut <= first_end + 1 ||
      first_end + 1 - from > sizes_.lookahead)
    return false;
  // Where the line end before the cut stands in the masked text.
  const std::vector<Trace::LineEnd>& ends = t.trace.line_ends();
  const auto kept = std::ranges::lower_bound(ends, cut - 1, {}, &Trace::LineEnd::in);
  if (kept == ends.end() || kept->in != cut - 1) return false;
  changed_ = true;
  scanned_ = false;
  emit(std::string_view(t.masked.text).substr(0, kept->out + 1), out);
  std::string rest = held_.substr(from, first_end + 1 - from);
  opener_ = rest.size();
  rest.append(held_, cut);
  held_ = std::move(rest);
  return true;
}

void WindowMasker::flush(std::string& out) {
  scanned_ = false;
  if (held_.empty()) return;
  // After the line of a value still open, the text reads on in that value.
  Masked m = mask_text(held_, opener_ > 0 ? End::Open : End::Final);
  changed_ = changed_ || m.count > 0;
  emit(m.text, out);
  held_.clear();
}

void WindowMasker::emit(std::string_view masked, std::string& out) {
  if (opener_ > 0) {
    const size_t nl = masked.find('\n');
    masked.remove_prefix(nl == std::string_view::npos ? masked.size() : nl + 1);
    opener_ = 0;
  }
  out += masked;
}

}  // namespace mask
