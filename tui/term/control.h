// The terminal's own settings and plain writes to it.
//   enable_raw_mode: keys reach the program one by one and unechoed, Ctrl+C
//     and Ctrl+Z arrive as bytes, output is not post-processed; the settings
//     before are kept. disable_raw_mode puts them back; it may be called from
//     any thread, any number of times, and does nothing when raw mode is off.
//   write_all: all bytes to a descriptor, across short writes and EINTR.
//   terminal_size: columns and rows of the terminal behind a descriptor, at
//     most 2048 columns and 1024 rows: the screen is drawn into buffers of
//     that many cells, and a terminal that claims more (any size may be set
//     on one) is drawn in that much of it.
//   is_terminal: whether a descriptor is a terminal.
#pragma once

#include <string_view>

#include "base/error.h"
#include "tui/term/geometry.h"

namespace tui::term {

Result<> enable_raw_mode(int fd);
void disable_raw_mode();
bool is_raw_mode();

Result<> write_all(int fd, std::string_view bytes);
Result<Size> terminal_size(int fd);
bool is_terminal(int fd);

}  // namespace tui::term
