// Where text that is still arriving may be masked up to: no secret that is
// still coming can be cut there.
#pragma once

#include <cstddef>
#include <string_view>

namespace mask {

// Where text that arrived so far may be masked up to without cutting a secret
// that is still arriving: the end of the last whitespace character, moved back
// to the start of the unfinished last line when that line holds a trigger
// word; 0 when there is no such place.
size_t commit_boundary(std::string_view received);

// commit_boundary of a text that grows, in time linear in its length.
class BoundaryScan {
 public:
  // Starts over on `text` (reading only its last line).
  void restart(std::string_view text);
  // Reads what `text` holds past what was read before; `text` starts with
  // what was read before.
  void advance(std::string_view text);
  size_t boundary() const { return keyword_ ? line_start_ : after_space_; }
  // The start of the last line read (0 when no line end was read).
  size_t line_start() const { return line_start_; }

 private:
  size_t decoded_ = 0;      // the next character to read starts here
  size_t after_space_ = 0;  // the end of the last whitespace character
  size_t line_start_ = 0;   // the start of the last line
  size_t searched_ = 0;     // the last line is searched for trigger words up to here
  bool keyword_ = false;    // the last line holds one
};

}  // namespace mask
