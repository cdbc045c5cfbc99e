/*
 * Wraps literal text by columns while making its blanks, tabs and line ends visible. wrap_visible
 * splits the text at line feeds, gives each character a kind and a width, and passes it to
 * VisibleRows::put, which closes a row when the next character would not fit. finish_row then
 * draws the glyphs and merges neighbours of equal style. For each line the order is start_line,
 * put, finish_row, and take comes once at the end.
 */
#include "tui/wrap/wrap_visible.h"

#include <algorithm>

#include "base/utf8.h"

namespace tui::wrap {
namespace {

// Blank is drawn as a plain space and may still become BlankMark once its place in the row is
// known.
enum class Kind : uint8_t { Char, Blank, NewlineMark, TabMark, BlankMark };

struct MarkedChar {
  char32_t c;  // for Char and Blank
  Kind kind;
  size_t width;
};

struct Marks {
  size_t newline, tab, blank, continuation;
};

// Holds references to both styles and the theme, so these must outlive the object.
class VisibleRows {
 public:
  VisibleRows(size_t width, const term::Style& text, const term::Style& mark, const Theme& theme)
      : text_(text), mark_(mark), theme_(theme) {
    const auto measured = [](const std::string& glyph) {
      return std::max<size_t>(text_width(glyph), 1);
    };
    marks_ = {measured(theme.newline_mark), measured(theme.tab_mark), measured(theme.blank_mark),
              text_width(theme.continuation_mark)};
    // At width 6 with a two-column continuation mark, later rows have 4 columns for text. If the
    // mark leaves no room, the limit is 1.
    first_limit_ = std::max<size_t>(width, 6);
    continuation_limit_ =
        first_limit_ > marks_.continuation ? first_limit_ - marks_.continuation : 1;
  }

  const Marks& marks() const { return marks_; }

  void start_line() {
    row_.clear();
    row_width_ = 0;
    continuation_ = false;
  }

  void put(const MarkedChar& mc) {
    const size_t limit = continuation_ ? continuation_limit_ : first_limit_;
    // The test for an empty row lets a character wider than the limit still be placed, so no empty
    // row is emitted before it.
    if (!row_.empty() && row_width_ + mc.width > limit) {
      finish_row();
      row_.clear();
      row_width_ = 0;
      continuation_ = true;
    }
    row_.push_back(mc);
    row_width_ += mc.width;
  }

  void finish_row() {
    // A plain blank at either end of a row would not be seen.
    if (!row_.empty() && row_.front().kind == Kind::Blank) row_.front().kind = Kind::BlankMark;
    // In a row of one blank, front and back are the same character; the first check has then
    // marked it already and this one does nothing.
    if (!row_.empty() && row_.back().kind == Kind::Blank) row_.back().kind = Kind::BlankMark;
    SpanRow out;
    const auto add = [&](std::string_view text, const term::Style& style) {
      if (!out.empty() && out.back().style == style)
        out.back().content += text;
      else
        out.emplace_back(std::string(text), style);
    };
    // The mark is not part of row_; its width was taken off continuation_limit_ beforehand.
    if (continuation_) add(theme_.continuation_mark, mark_);
    for (const auto& mc : row_) {
      switch (mc.kind) {
        case Kind::NewlineMark:
          add(theme_.newline_mark, mark_);
          break;
        case Kind::TabMark:
          add(theme_.tab_mark, mark_);
          break;
        case Kind::BlankMark:
          add(theme_.blank_mark, mark_);
          break;
        case Kind::Char:
        case Kind::Blank:
          add(utf8::encode(mc.c), text_);
          break;
      }
    }
    rows_.push_back(std::move(out));
  }

  std::vector<SpanRow> take() { return std::move(rows_); }

 private:
  const term::Style& text_;
  const term::Style& mark_;
  const Theme& theme_;
  Marks marks_;
  size_t first_limit_, continuation_limit_;
  std::vector<MarkedChar> row_;
  size_t row_width_ = 0;
  bool continuation_ = false;
  std::vector<SpanRow> rows_;
};

}  // namespace

std::vector<SpanRow> wrap_visible(std::string_view text, size_t width,
                                  const term::Style& text_style, const term::Style& mark_style,
                                  const Theme& theme) {
  VisibleRows rows(width, text_style, mark_style, theme);
  const Marks& marks = rows.marks();
  // Runs once more after a final line feed, so "ls\n" gives a second, empty row, and an empty text
  // gives one row.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
    const auto chars = utf8::decode_all(line);
    // Blanks after the last character that is not one are trailing.
    size_t last = chars.size();
    for (size_t k = chars.size(); k-- > 0;) {
      if (chars[k] != ' ') {
        last = k;
        break;
      }
    }
    rows.start_line();
    for (size_t k = 0; k < chars.size(); ++k) {
      const char32_t c = chars[k];
      if (c == '\t') {
        rows.put({c, Kind::TabMark, marks.tab});
      } else if (c == ' ') {
        if (last != chars.size() && k < last)
          rows.put({c, Kind::Blank, 1});
        else
          rows.put({c, Kind::BlankMark, marks.blank});
      } else {
        // A character of width zero counts as one column, so the counted width may exceed the
        // drawn one.
        rows.put({c, Kind::Char, std::max<size_t>(char_width(c), 1)});
      }
    }
    // The line-end mark wraps like a character: with a two-column glyph, "abcde" at width 6 leaves
    // one column, and the mark moves to a continuation row.
    if (end != text.npos) rows.put({0, Kind::NewlineMark, marks.newline});
    rows.finish_row();
    if (end == text.npos) break;
    start = end + 1;
  }
  return rows.take();
}

}  // namespace tui::wrap
