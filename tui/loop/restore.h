// Giving the terminal back: whatever ends the full screen (a normal end, an
// error, the watchdog, a failure on the screen thread) leaves the console as
// it found it.
//   restore_terminal: the window title back from the title stack; then, as
//     one chain that stops at its first failed write, bracketed paste off,
//     the alternate screen left and the cursor shown; then raw mode off.
//     Every error is dropped; calling it twice writes the same again.
#pragma once

namespace tui {

void restore_terminal();
// The same on another descriptor (tests).
void restore_terminal_on(int out_fd);

}  // namespace tui
