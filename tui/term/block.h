// A bordered block: borders on any of the four sides with a chosen glyph set
// and style, titles on the top and bottom borders aligned left, centre or
// right (by the title line's own alignment, left when it has none), and an
// inner margin. `inner` gives the rectangle left for the contents.
#pragma once

#include <string_view>
#include <vector>

#include "tui/term/buffer.h"
#include "tui/term/text.h"

namespace tui::term {

namespace borders {
inline constexpr uint8_t kNone = 0, kTop = 1, kRight = 2, kBottom = 4, kLeft = 8, kAll = 15;
}

struct BorderSet {
  std::string_view top_left, top_right, bottom_left, bottom_right;
  std::string_view left, right, top, bottom;
};
inline constexpr BorderSet kPlainBorders{"┌", "┐", "└", "┘", "│", "│", "─", "─"};

struct Padding {
  uint16_t left = 0, right = 0, top = 0, bottom = 0;
};

enum class TitlePosition : uint8_t { Top, Bottom };

class Block {
 public:
  Block& borders(uint8_t sides) {
    borders_ = sides;
    return *this;
  }
  Block& border_set(const BorderSet& set) {
    set_ = set;
    return *this;
  }
  Block& border_style(const Style& s) {
    border_style_ = s;
    return *this;
  }
  // The style of the whole area, under borders and contents.
  Block& style(const Style& s) {
    style_ = s;
    return *this;
  }
  Block& title(Line line, TitlePosition at = TitlePosition::Top) {
    titles_.push_back({std::move(line), at});
    return *this;
  }
  Block& padding(Padding p) {
    padding_ = p;
    return *this;
  }

  size_t title_count() const { return titles_.size(); }
  Rect inner(const Rect& area) const;
  void render(const Rect& area, Buffer& buf) const;

 private:
  struct Title {
    Line line;
    TitlePosition at;
  };
  void render_titles(const Rect& area, Buffer& buf, TitlePosition at) const;

  uint8_t borders_ = borders::kNone;
  BorderSet set_ = kPlainBorders;
  Style border_style_;
  Style style_;
  std::vector<Title> titles_;
  Padding padding_;
};

}  // namespace tui::term
