/*
 * Binds terminal effects to a descriptor. The reader is captured as a pointer, so it must outlive
 * the returned callbacks.
 */
#include "tui/term/tty.h"

#include "tui/term/control.h"

namespace tui::term {

AnsiIo tty_io(int out_fd, EventReader* input) {
  AnsiIo io;
  io.write = [out_fd](std::string_view bytes) { return write_all(out_fd, bytes); };
  io.size = [out_fd] { return terminal_size(out_fd); };
  // Without a reader, io.cursor stays unassigned.
  if (input != nullptr)
    io.cursor = [out_fd, input] { return input->cursor_position(out_fd, std::chrono::seconds(1)); };
  return io;
}

}  // namespace tui::term
