// Turns the bytes a terminal sends into events:
//   - UTF-8 characters, and control bytes as keys (CR Enter, TAB Tab, DEL and
//     BS Backspace, LF Ctrl+J, 0x01..0x1A Ctrl+letter);
//   - CSI and SS3 sequences for cursor, editing and function keys, with the
//     xterm modifier parameter ("ESC [1;5A" is Ctrl+Up), the "CSI u" and
//     "CSI 27;m;c~" forms that report modifiers on any key, and the key's
//     kind (press, repeat, release) where the terminal reports it;
//   - ESC before a key as Alt ("ESC a" is Alt+a, "ESC CR" Alt+Enter);
//   - a bracketed paste (between "ESC [200~" and "ESC [201~") as one event;
//   - focus reports, mouse reports, and the cursor-position answer
//     "ESC [row;colR".
// Input that ends inside a sequence waits for more bytes; when the input
// pauses instead, a lone ESC is the Esc key and an unfinished sequence is
// taken as the keys it begins with. A paste waits for its end regardless.
// Unknown or malformed sequences are dropped whole, never typed as text; so
// is a control sequence longer than 64 bytes, however it arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/term/event.h"

namespace tui::term {

class Decoder {
 public:
  void feed(std::string_view bytes);
  // The next complete event; nothing while no bytes wait or they end inside
  // a sequence.
  std::optional<Event> next();
  // The same after the input paused (see above).
  std::optional<Event> next_after_pause();
  // Bytes wait that may begin a longer sequence (not a paste).
  bool waiting() const { return !in_paste_ && pos_ < buf_.size(); }
  // While a cursor-position answer is awaited, "ESC [1;mR" is that answer;
  // otherwise it is F3 with modifiers, which the same bytes also mean.
  void expect_cursor_report(bool on) { expect_cursor_ = on; }

 private:
  std::optional<Event> take(bool paused);
  std::optional<Event> take_paste();
  // Drops the arriving rest of a control sequence too long for a key.
  void drop_overlong_rest();

  std::string buf_;
  size_t pos_ = 0;
  bool in_paste_ = false;
  std::string paste_;
  bool expect_cursor_ = false;
  enum class Dropping : uint8_t { No, Params, Intermediates } dropping_ = Dropping::No;
};

}  // namespace tui::term
