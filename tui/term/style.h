// Colours and styles of terminal cells.
//   Color: the terminal's default colour, one of the 16 named colours, an
//     index into the 256-colour palette, or an RGB triple.
//   Modifier: bold, dim, italic and the other cell attributes, as bits.
//   Style: optional foreground, background and underline colours, and the
//     modifiers it adds and removes. Styles are patched over one another:
//     what the upper style sets wins, what it leaves unset shows through.
#pragma once

#include <cstdint>
#include <optional>

namespace tui::term {

struct Color {
  enum class Kind : uint8_t { Reset, Named, Indexed, Rgb };
  Kind kind = Kind::Reset;
  uint8_t value = 0;  // the named colour (0..15) or the palette index
  uint8_t r = 0, g = 0, b = 0;

  static constexpr Color reset() { return {}; }
  static constexpr Color named(uint8_t n) { return {Kind::Named, static_cast<uint8_t>(n & 15)}; }
  static constexpr Color indexed(uint8_t i) { return {Kind::Indexed, i}; }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::Rgb, 0, r, g, b}; }
  bool operator==(const Color&) const = default;
};

// The named colours in their ANSI order.
namespace colors {
inline constexpr Color kBlack = Color::named(0), kRed = Color::named(1), kGreen = Color::named(2),
                       kYellow = Color::named(3), kBlue = Color::named(4),
                       kMagenta = Color::named(5), kCyan = Color::named(6), kGray = Color::named(7),
                       kDarkGray = Color::named(8), kLightRed = Color::named(9),
                       kLightGreen = Color::named(10), kLightYellow = Color::named(11),
                       kLightBlue = Color::named(12), kLightMagenta = Color::named(13),
                       kLightCyan = Color::named(14), kWhite = Color::named(15);
}  // namespace colors

using Modifiers = uint16_t;
namespace mod {
inline constexpr Modifiers kBold = 1 << 0, kDim = 1 << 1, kItalic = 1 << 2, kUnderlined = 1 << 3,
                           kSlowBlink = 1 << 4, kRapidBlink = 1 << 5, kReversed = 1 << 6,
                           kHidden = 1 << 7, kCrossedOut = 1 << 8;
}  // namespace mod

struct Style {
  std::optional<Color> fg, bg, underline;
  Modifiers add = 0;
  Modifiers sub = 0;

  Style& set_fg(Color c) {
    fg = c;
    return *this;
  }
  Style& set_bg(Color c) {
    bg = c;
    return *this;
  }
  Style& set_underline(Color c) {
    underline = c;
    return *this;
  }
  // Adds modifiers (and takes them out of the removed ones), or removes them.
  Style& add_modifier(Modifiers m) {
    add |= m;
    sub &= static_cast<Modifiers>(~m);
    return *this;
  }
  Style& remove_modifier(Modifiers m) {
    sub |= m;
    add &= static_cast<Modifiers>(~m);
    return *this;
  }
  // This style with `over` laid on top of it.
  Style patch(const Style& over) const;
  bool operator==(const Style&) const = default;
};

}  // namespace tui::term
