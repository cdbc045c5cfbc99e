// Masking of text that arrives in pieces (a command's output, for instance).
//   StreamMasker keeps everything received and masks it from the start up to
//   a commit boundary: on finish() the end; otherwise the end of the last
//   whitespace character, moved back to the start of the unfinished last line
//   when that line holds a trigger word (a secret may still be coming there).
//   Each call reports nothing when the masked text is what it gave before, the
//   new tail when the masked text extends it, and the whole masked text as a
//   replacement otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mask {

// Where text that arrived so far may be masked up to without cutting a secret
// that is still arriving: the end of the last whitespace character, moved back
// to the start of the unfinished last line when that line holds a trigger
// word; 0 when there is no such place.
size_t commit_boundary(std::string_view received);

class StreamMasker {
 public:
  struct Update {
    enum class Kind { None, Append, Replace };
    Kind kind = Kind::None;
    std::string text;  // Append: the new tail; Replace: the whole masked text
  };

  // Adds a piece and masks up to the boundary.
  Update push(std::string_view piece);
  // Masks everything received.
  Update finish();
  // Drops received text past `length`, never below what was already masked.
  void truncate(size_t length);
  void reset();

  // The masked text given so far.
  const std::string& output() const { return output_; }
  // How much of the received text it covers.
  size_t committed() const { return committed_; }

 private:
  Update commit(size_t boundary);

  std::string received_;
  std::string output_;
  size_t committed_ = 0;
};

}  // namespace mask
