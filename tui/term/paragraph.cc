/*
 * Breaks styled lines into rows of a given width and draws them into a buffer. pieces_of cuts a
 * line into characters with their widths, layout gathers those into rows, and render places the
 * rows by alignment. row_count runs the same layout, so its count matches the rows render draws
 * from at that width. Pieces and rows only point into the paragraph's lines, so they must not
 * outlive or survive a change to them.
 */
#include "tui/term/paragraph.h"

#include "base/utf8.h"
#include "tui/term/width.h"

namespace tui::term {
namespace {

struct Piece {
  std::string_view text;  // one character and the zero-width ones joining it
  Style style;
  uint16_t width;
  bool blank;
};

std::vector<Piece> pieces_of(const Line& line) {
  std::vector<Piece> out;
  for (const Span& span : line.spans) {
    const std::string_view s = span.content;
    const Style style = line.style.patch(span.style);
    const size_t first = out.size();
    for (size_t i = 0; i < s.size();) {
      const size_t start = i;
      const char32_t c = utf8::next(s, i);
      const unsigned w = char_width(c);
      // Compares with this span's start, not the whole line's: the pointer arithmetic below is
      // valid only inside one string. A zero-width character that opens a span therefore becomes a
      // piece of its own.
      if (w == 0 && out.size() > first) {
        // Joins the character before it.
        Piece& last = out.back();
        // Widens the last view up to i. For a one-byte letter at offset 0 followed by a two-byte
        // mark, i is 3 and the view becomes bytes 0 to 3.
        last.text = s.substr(last.text.data() - s.data(), i - (last.text.data() - s.data()));
        continue;
      }
      out.push_back({s.substr(start, i - start), style, static_cast<uint16_t>(w), c == ' '});
    }
  }
  return out;
}

struct Row {
  std::vector<Piece> pieces;
  uint16_t width = 0;
  const Line* line = nullptr;
};

std::vector<Row> layout(const std::vector<Line>& lines, const std::optional<Wrap>& wrap,
                        uint16_t width) {
  std::vector<Row> rows;
  for (const Line& line : lines) {
    const std::vector<Piece> pieces = pieces_of(line);
    Row row{{}, 0, &line};
    if (!wrap) {
      for (const Piece& p : pieces) {
        // Stops at the first piece that does not fit, so no later, narrower one slips in after a
        // gap.
        if (row.width + p.width > width) break;
        row.pieces.push_back(p);
        row.width = static_cast<uint16_t>(row.width + p.width);
      }
      rows.push_back(std::move(row));
      continue;
    }
    const bool trim = wrap->trim;
    const auto next_row = [&] {
      rows.push_back(std::move(row));
      // row was moved from, so it is built anew before further use.
      row = Row{{}, 0, &line};
    };
    // Places pieces one by one, starting a new row where one would not fit.
    const auto place = [&](const Piece* from, const Piece* to) {
      for (const Piece* p = from; p != to; ++p) {
        // An empty row is never ended here, so a piece wider than the row cannot produce blank
        // rows without end; it is dropped below.
        if (row.width + p->width > width && !row.pieces.empty()) next_row();
        if (trim && p->blank && row.pieces.empty()) continue;
        if (p->width > width) continue;  // wider than a whole row
        row.pieces.push_back(*p);
        row.width = static_cast<uint16_t>(row.width + p->width);
      }
    };
    const Piece* blanks = nullptr;  // the blanks before the next word
    uint32_t blanks_width = 0;
    // Takes runs of blanks and words in turn. At width 5 with trim, "ab cde f" gives "ab" and "cde
    // f": 2 + 1 + 3 is over 5, so cde moves down, then 3 + 1 + 1 just fits.
    for (size_t i = 0; i < pieces.size();) {
      size_t j = i;
      uint32_t w = 0;
      const bool blank = pieces[i].blank;
      while (j < pieces.size() && pieces[j].blank == blank) w += pieces[j++].width;
      if (blank) {
        blanks = &pieces[i];
        blanks_width = w;
      } else {
        // Leading blanks that trim will drop must not count against the word's room.
        const uint32_t before = (blanks && !(trim && row.pieces.empty())) ? blanks_width : 0;
        if (row.width + before + w > width && !row.pieces.empty()) {
          next_row();
          if (trim) blanks = nullptr;
        }
        if (blanks) place(blanks, &pieces[i]);
        place(&pieces[i], &pieces[j]);
        blanks = nullptr;
      }
      i = j;
    }
    if (blanks && !trim) place(blanks, pieces.data() + pieces.size());
    // Runs for an empty line too, so it still takes up one row.
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

size_t Paragraph::row_count(uint16_t width) const {
  return layout(lines_, wrap_, width).size();
}

void Paragraph::render(const Rect& area_in, Buffer& buf) const {
  Rect area = buf.area().intersection(area_in);
  buf.set_style(area, style_);
  if (block_) {
    block_->render(area, buf);
    area = block_->inner(area);
  }
  // Checked after the block is drawn, so a border with no room inside still appears.
  if (area.empty()) return;
  const auto rows = layout(lines_, wrap_, area.width);
  uint16_t y = area.top();
  for (size_t r = scroll_; r < rows.size() && y < area.bottom(); ++r, ++y) {
    const Row& row = rows[r];
    buf.set_style(Rect{area.x, y, area.width, 1}, row.line->style);
    // With 10 columns and a row of 7, room is 3: centred text starts 1 column in, right-aligned
    // text 3.
    const uint16_t room = sat_sub(area.width, row.width);
    uint16_t x = area.left();
    switch (row.line->alignment.value_or(alignment_)) {
      case Alignment::Left:
        break;
      case Alignment::Center:
        x = static_cast<uint16_t>(x + room / 2);
        break;
      case Alignment::Right:
        x = static_cast<uint16_t>(x + room);
        break;
    }
    for (const Piece& p : row.pieces) x = buf.set_string(x, y, p.text, p.style, area.right() - x);
  }
}

}  // namespace tui::term
