// Terminal input events: keys with their modifiers and kind, a bracketed
// paste, a new window size, focus changes, mouse reports (decoded only so
// they are not taken for keys) and the answer to a cursor-position question.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tui::term {

enum class KeyCode : uint8_t {
  Char,  // a character, in `ch`
  Enter,
  Tab,
  BackTab,
  Backspace,
  Esc,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F,  // a function key, its number in `ch`
};

using KeyMods = uint8_t;
namespace keymod {
inline constexpr KeyMods kNone = 0, kShift = 1, kAlt = 2, kCtrl = 4, kSuper = 8;
}

enum class KeyKind : uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Char;
  char32_t ch = 0;
  KeyMods mods = keymod::kNone;
  KeyKind kind = KeyKind::Press;
  bool operator==(const KeyEvent&) const = default;
};

struct PasteEvent {
  std::string text;  // valid UTF-8
  bool operator==(const PasteEvent&) const = default;
};

struct ResizeEvent {
  uint16_t width = 0, height = 0;
  bool operator==(const ResizeEvent&) const = default;
};

struct FocusEvent {
  bool gained = false;
  bool operator==(const FocusEvent&) const = default;
};

struct MouseEvent {
  bool operator==(const MouseEvent&) const = default;
};

// 0-based column and row.
struct CursorPositionEvent {
  uint16_t x = 0, y = 0;
  bool operator==(const CursorPositionEvent&) const = default;
};

using Event =
    std::variant<KeyEvent, PasteEvent, ResizeEvent, FocusEvent, MouseEvent, CursorPositionEvent>;

// A short readable form, such as "Ctrl+Alt+Up", "Char(가)", "Paste(\"a\\nb\")",
// "Resize(80x24)" (logs and tests).
std::string describe(const Event& e);

}  // namespace tui::term
