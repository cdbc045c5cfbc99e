// The colours and glyphs of the full-screen chat, chosen once from the
// environment.
//   Colour depth: none with NO_COLOR set (even empty) or TERM "dumb"; RGB
//     when COLORTERM is "truecolor" or "24bit" (any case); else 256 colours.
//   Dark or light: ORVO_THEME "dark" or "light", else the background number
//     at the end of COLORFGBG (7 and 15 are light), else dark.
//   Glyphs: ASCII when ORVO_TUI_ASCII is "1"; Unicode when WT_SESSION or
//     TERM_PROGRAM is set or the locale (LC_ALL, else LC_CTYPE, else LANG)
//     names UTF-8; ASCII otherwise.
// The derived styles set only a foreground colour and added modifiers;
// without colour, muted and faint texts are dim, warnings and keys bold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/style.h"

namespace tui {

// The numbers are those the screen state reports: 0 off, 2 for 256 colours,
// 3 for 24-bit colour.
enum class ColourDepth : uint8_t { none = 0, indexed256 = 2, rgb = 3 };

struct Theme {
  std::vector<std::string> spinner_frames;
  std::string newline_mark;
  std::string tab_mark;
  std::string blank_mark;
  std::string continuation_mark;
  term::Color text, muted, faint, red, amber, green, blue, violet;
  ColourDepth depth = ColourDepth::none;
  bool dark = true;

  bool has_colour() const { return depth != ColourDepth::none; }
  term::Style muted_style() const;
  term::Style faint_style() const;
  term::Style warning_style() const;
  term::Style key_style() const;
  term::Style command_style() const;
};

// An environment variable's value, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

Theme detect_theme();
Theme detect_theme(const EnvLookup& env);

}  // namespace tui
