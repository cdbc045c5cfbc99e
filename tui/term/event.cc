/*
 * Turns an event into one short piece of text. describe picks the wording by the type the variant
 * holds: keys go through describe_key, which puts modifiers before the key's name and the kind
 * after it, and pasted text goes through quoted, which escapes control bytes below 0x20. Nothing
 * here keeps state, so equal events give equal text, and tests can compare strings.
 */
#include "tui/term/event.h"

#include <cstdio>

#include "base/utf8.h"

namespace tui::term {
namespace {

const char* key_name(KeyCode code) {
  switch (code) {
    case KeyCode::Char:
      return "Char";
    case KeyCode::Enter:
      return "Enter";
    case KeyCode::Tab:
      return "Tab";
    case KeyCode::BackTab:
      return "BackTab";
    case KeyCode::Backspace:
      return "Backspace";
    case KeyCode::Esc:
      return "Esc";
    case KeyCode::Left:
      return "Left";
    case KeyCode::Right:
      return "Right";
    case KeyCode::Up:
      return "Up";
    case KeyCode::Down:
      return "Down";
    case KeyCode::Home:
      return "Home";
    case KeyCode::End:
      return "End";
    case KeyCode::PageUp:
      return "PageUp";
    case KeyCode::PageDown:
      return "PageDown";
    case KeyCode::Insert:
      return "Insert";
    case KeyCode::Delete:
      return "Delete";
    case KeyCode::F:
      return "F";
  }
  // The switch has no default; this covers a value outside the named enumerators.
  return "?";
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
      // negative, pass the test below and come out as escapes instead of text.
      out += "\\t";
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char buf[8];
      // Always four characters, so byte 0x1b becomes \x1b and fits the buffer with its terminator.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(ch));
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string describe_key(const KeyEvent& k) {
  std::string out;
  // The order is fixed whatever the bit values: mods of 6 (kAlt 2 and kCtrl 4) on Up gives
  // "Ctrl+Alt+Up".
  if (k.mods & keymod::kCtrl) out += "Ctrl+";
  if (k.mods & keymod::kAlt) out += "Alt+";
  if (k.mods & keymod::kShift) out += "Shift+";
  if (k.mods & keymod::kSuper) out += "Super+";
  out += key_name(k.code);
  if (k.code == KeyCode::Char) {
    out += '(';
    utf8::append(out, k.ch);
    out += ')';
  }
  // The number follows the name directly, so a ch of 5 reads "F5".
  if (k.code == KeyCode::F) out += std::to_string(static_cast<unsigned>(k.ch));
  if (k.kind == KeyKind::Repeat) out += " repeat";
  if (k.kind == KeyKind::Release) out += " release";
  return out;
}

}  // namespace

std::string describe(const Event& e) {
  struct Visitor {
    std::string operator()(const KeyEvent& k) const { return describe_key(k); }
    std::string operator()(const PasteEvent& p) const { return "Paste(" + quoted(p.text) + ")"; }
    std::string operator()(const ResizeEvent& r) const {
      return "Resize(" + std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
    }
    std::string operator()(const FocusEvent& f) const {
      return f.gained ? "FocusGained" : "FocusLost";
    }
    std::string operator()(const MouseEvent&) const { return "Mouse"; }
    std::string operator()(const CursorPositionEvent& c) const {
      return "Cursor(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    }
  };
  // std::visit needs an overload for each alternative, so a type added to Event without one here
  // does not compile.
  return std::visit(Visitor{}, e);
}

}  // namespace tui::term
