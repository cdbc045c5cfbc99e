/*
 * Wraps styled text by feeding characters through two buffers. Wrapper::add collects a word in
 * word_, and flush_word moves it into row_, starting a new row first if it does not fit;
 * finish_row turns row_ into spans. word_ outlives a call of add, so a word made of several spans
 * is kept together. finish must come last, once, as it flushes the pending word and moves the rows
 * out.
 */
#include "tui/wrap/wrap_spans.h"

#include "base/utf8.h"

namespace tui::wrap {
namespace {

// Styles by number, so that characters carry a small index; equal styles
// share one number and end up in one span.
class Styles {
 public:
  uint16_t id(const term::Style& s) {
    for (size_t i = 0; i < all_.size(); ++i)
      if (all_[i] == s) return static_cast<uint16_t>(i);
    all_.push_back(s);
    return static_cast<uint16_t>(all_.size() - 1);
  }
  // The reference holds until id() adds another style, which may move the vector.
  const term::Style& operator[](uint16_t i) const { return all_[i]; }

 private:
  std::vector<term::Style> all_;
};

struct StyledChar {
  char32_t c;
  uint16_t style;
};

// chars and width include the prefix, while has_content turns true only when a character of a word
// is appended. That tells a row with text from one that holds just its prefix.
struct RowBuilder {
  std::vector<StyledChar> chars;
  size_t width = 0;
  bool has_content = false;
};

class Wrapper {
 public:
  Wrapper(size_t width, const std::vector<term::Span>& first,
          const std::vector<term::Span>& continuation)
      : width_(std::max<size_t>(width, 4)) {
    first_ = chars_of(first);
    continuation_ = chars_of(continuation);
    start_row(first_);
  }

  void add(const term::Span& span) {
    const uint16_t style = styles_.id(span.style);
    const std::string_view s = span.content;
    for (size_t i = 0; i < s.size();) {
      const char32_t c = utf8::next(s, i);
      if (c == ' ' || c == '\t') {
        flush_word();
        // A row without content drops the blank, so wrapped text does not begin with one after the
        // prefix.
        if (!row_.has_content) continue;
        // Blanks stop at the width instead of opening a new row: "abc" and a tab at width 6 add
        // three blanks, not four.
        for (int n = c == '\t' ? 4 : 1; n > 0 && row_.width < width_; --n) {
          row_.chars.push_back({' ', style});
          ++row_.width;
        }
      } else if (c == '\n') {
        flush_word();
        finish_row();
        start_row(continuation_);
      } else {
        word_.push_back({c, style});
        const bool break_after = c == '(' || c == ',' || c == '.' || c == '/' || c == ':';
        // The piece is flushed without a blank, so "path/" and "to/" share a row if they fit. A
        // break character that starts a word stays with what follows, as in "(abc".
        if (break_after && word_.size() >= 2) flush_word();
      }
    }
  }

  std::vector<SpanRow> finish() {
    flush_word();
    // After a final line feed the row holds only the continuation prefix and is dropped: "a\n"
    // gives one row. An empty text keeps its single row.
    if (row_.has_content || rows_.empty()) finish_row();
    return std::move(rows_);
  }

 private:
  std::vector<StyledChar> chars_of(const std::vector<term::Span>& spans) {
    std::vector<StyledChar> out;
    for (const auto& span : spans) {
      const uint16_t style = styles_.id(span.style);
      for (size_t i = 0; i < span.content.size();)
        out.push_back({utf8::next(span.content, i), style});
    }
    return out;
  }

  void start_row(const std::vector<StyledChar>& prefix) {
    row_ = RowBuilder{prefix, 0, false};
    for (const auto& sc : prefix) row_.width += char_width(sc.c);
  }

  void append(const StyledChar& sc) {
    row_.chars.push_back(sc);
    row_.width += char_width(sc.c);
    row_.has_content = true;
  }

  void flush_word() {
    if (word_.empty()) return;
    size_t w = 0;
    for (const auto& sc : word_) w += char_width(sc.c);
    // Without the has_content test, a word too long for an empty row would first emit a row with
    // nothing but the prefix.
    if (row_.has_content && row_.width + w > width_) {
      finish_row();
      start_row(continuation_);
    }
    if (row_.width + w > width_) {
      // Longer than a row: character by character.
      for (const auto& sc : word_) {
        // The first character goes in even if the prefix already fills the width; otherwise no row
        // would take a character and the loop would emit rows without progress in the text.
        if (row_.has_content && row_.width + char_width(sc.c) > width_) {
          finish_row();
          start_row(continuation_);
        }
        append(sc);
      }
    } else {
      for (const auto& sc : word_) append(sc);
    }
    word_.clear();
  }

  void finish_row() {
    auto& chars = row_.chars;
    // Words hold no blanks, so trimming stops at the last word and leaves the prefix alone. A row
    // without content is not trimmed, which keeps "> " for an empty line.
    if (row_.has_content)
      while (!chars.empty() && chars.back().c == ' ') chars.pop_back();
    SpanRow row;
    for (size_t i = 0; i < chars.size();) {
      const uint16_t style = chars[i].style;
      std::string text;
      for (; i < chars.size() && chars[i].style == style; ++i) utf8::append(text, chars[i].c);
      row.emplace_back(std::move(text), styles_[style]);
    }
    rows_.push_back(std::move(row));
  }

  size_t width_;
  Styles styles_;
  std::vector<StyledChar> first_, continuation_;
  RowBuilder row_;
  std::vector<StyledChar> word_;
  std::vector<SpanRow> rows_;
};

}  // namespace

std::vector<SpanRow> wrap_spans(const std::vector<term::Span>& spans, size_t width,
                                const std::vector<term::Span>& first_prefix,
                                const std::vector<term::Span>& continuation_prefix) {
  Wrapper w(width, first_prefix, continuation_prefix);
  for (const auto& span : spans) w.add(span);
  return w.finish();
}

}  // namespace tui::wrap
