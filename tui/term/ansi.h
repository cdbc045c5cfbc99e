// ANSI and xterm control sequences: fixed ones as constants, and builders for
// cursor moves, style changes (SGR) and the window title.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/term/style.h"

namespace tui::term::ansi {

inline constexpr std::string_view kResetStyle = "\x1b[0m";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";
inline constexpr std::string_view kEnableBracketedPaste = "\x1b[?2004h";
inline constexpr std::string_view kDisableBracketedPaste = "\x1b[?2004l";
inline constexpr std::string_view kQueryCursor = "\x1b[6n";
// The terminal's window-title stack: save the current title, take it back.
inline constexpr std::string_view kPushTitle = "\x1b[22;0t";
inline constexpr std::string_view kPopTitle = "\x1b[23;0t";
inline constexpr char kBell = '\a';

// Everything of a cell's look that SGR sets.
struct Look {
  Color fg, bg, underline;
  Modifiers modifiers = 0;
  bool operator==(const Look&) const = default;
};

// Moves the cursor to column x, row y (0-based).
void move_to(std::string& out, uint16_t x, uint16_t y);
// One SGR sequence that turns `from` into `to`; nothing when they are equal.
void change_look(std::string& out, const Look& from, const Look& to);
// Sets the window title. Control characters of the title are left out, so a
// title can never end the sequence early or start another one.
std::string set_title(std::string_view title);

}  // namespace tui::term::ansi
