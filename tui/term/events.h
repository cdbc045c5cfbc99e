// The terminal's input as events: keys, pastes, focus and mouse reports read
// from the terminal and decoded (tui/term/decoder.h), and window resizes,
// which SIGWINCH announces on the signal thread (tui/term/signals.h) and the
// reader turns into a ResizeEvent with the new size.
//   poll: waits up to a time for an event; true when one can be read now.
//     It also ends, false, as soon as the descriptor given to wake_on is
//     readable (the screen's message channel), so one wait covers both.
//   read: the next event, waiting as long as it takes.
//   cursor_position: asks the terminal where its cursor is and waits for the
//     answer; events that arrive meanwhile are kept, in order, for read.
// A lone ESC becomes the Esc key once no more bytes follow it within a short
// pause. The end of the input (the terminal went away) is an error.
#pragma once

#include <chrono>
#include <deque>
#include <memory>

#include "base/error.h"
#include "tui/term/decoder.h"
#include "tui/term/geometry.h"

namespace tui::term {

// The wait poll(2) is given for the time left, in whole milliseconds rounded
// up (a wait cut down to 0 returns at once and is asked again, a busy loop
// until the time is up); -1, no limit, for a negative time.
int poll_wait_ms(std::chrono::steady_clock::duration left);

class EventReader {
 public:
  // Input from `in_fd`; window sizes are asked of `size_fd`.
  static Result<std::unique_ptr<EventReader>> open(int in_fd, int size_fd);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  Result<bool> poll(std::chrono::milliseconds timeout);
  // A descriptor whose readability ends a poll early; not read here.
  void wake_on(int fd) { other_fd_ = fd; }
  Result<Event> read();
  Result<Position> cursor_position(int out_fd, std::chrono::milliseconds timeout);

 private:
  EventReader(int in_fd, int size_fd) : in_fd_(in_fd), size_fd_(size_fd) {}
  // Waits up to `wait` (negative: without limit) for input or a resize and
  // decodes what came; with `other`, also for the wake_on descriptor, and
  // tells whether it is readable.
  Result<bool> fill(std::chrono::steady_clock::duration wait, bool other = false);
  void drain(bool paused);

  int in_fd_;
  int size_fd_;
  int wake_[2] = {-1, -1};
  int watch_id_ = -1;
  int other_fd_ = -1;
  Decoder decoder_;
  std::deque<Event> ready_;
  std::chrono::steady_clock::time_point last_input_;
};

}  // namespace tui::term
