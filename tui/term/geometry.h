// Positions, sizes and rectangles of the screen in cells. Coordinates are
// unsigned 16-bit, and all arithmetic on them saturates: a sum stops at 65535,
// a difference at 0, so a rectangle never wraps around the coordinate range.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tui::term {

constexpr uint16_t sat_add(uint16_t a, uint16_t b) {
  const uint32_t s = uint32_t{a} + b;
  return s > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(s);
}
constexpr uint16_t sat_sub(uint16_t a, uint16_t b) {
  return a > b ? static_cast<uint16_t>(a - b) : 0;
}

struct Position {
  uint16_t x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  uint16_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  uint16_t x = 0, y = 0, width = 0, height = 0;

  // A rectangle whose right and bottom edges stop at 65535.
  static constexpr Rect clamped(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    return {x, y, static_cast<uint16_t>(sat_add(x, width) - x),
            static_cast<uint16_t>(sat_add(y, height) - y)};
  }

  constexpr uint16_t left() const { return x; }
  constexpr uint16_t top() const { return y; }
  constexpr uint16_t right() const { return sat_add(x, width); }    // one past the last column
  constexpr uint16_t bottom() const { return sat_add(y, height); }  // one past the last row
  constexpr uint32_t area() const { return uint32_t{width} * height; }
  constexpr bool empty() const { return width == 0 || height == 0; }
  constexpr bool contains(Position p) const {
    return p.x >= x && p.x < right() && p.y >= y && p.y < bottom();
  }
  constexpr Rect intersection(const Rect& o) const {
    const uint16_t l = std::max(x, o.x), t = std::max(y, o.y);
    const uint16_t r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, sat_sub(r, l), sat_sub(b, t)};
  }
  // The rectangle shrunk by the given margins on each side.
  constexpr Rect inner(uint16_t left_m, uint16_t right_m, uint16_t top_m, uint16_t bottom_m) const {
    return {std::min(sat_add(x, left_m), right()), std::min(sat_add(y, top_m), bottom()),
            sat_sub(width, sat_add(left_m, right_m)), sat_sub(height, sat_add(top_m, bottom_m))};
  }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace tui::term
