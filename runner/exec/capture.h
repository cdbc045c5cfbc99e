// Bounded capture of one output stream of a command.
//   OutputCapture keeps the first cap/2 bytes and the last cap/2 bytes of
//   the stream (a ring buffer), and a margin past each, and counts
//   everything it was given; it is shared by the stream's reader thread and
//   whoever collects it, and locks itself. Where the middle is left out, the
//   margins show the masker what surrounds each side: a side is cut short
//   rather than end or begin inside a secret.
//   new_capture: a capture for a cap of at least 2 bytes.
//   capture_output_write: adds bytes (the reader thread).
//   pipe_reader: reads a pipe into a capture until it ends, then closes it.
//   collect_child_output: the decoded text so far, with the note of
//     remote/texts/clip.h where the middle was left out, and whether anything was
//     left out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::os {

struct CollectedOutput {
  std::string text;
  bool truncated = false;
};

class OutputCapture {
 public:
  // `cap` must be at least 2; new_capture checks it.
  explicit OutputCapture(size_t cap) : half_(cap / 2), kept_(half_ + kMargin) {}

 private:
  friend void capture_output_write(OutputCapture& capture, std::string_view bytes);
  friend CollectedOutput collect_child_output(OutputCapture& capture);

  std::string tail_in_order() const;

  // Bytes kept past each side: enough for the longest secret the masker is
  // asked to see whole across a cut.
  static constexpr size_t kMargin = 4096;

  std::mutex mu_;
  const size_t half_;
  const size_t kept_;  // of the head and of the tail, with the margin
  std::string head_;
  std::string ring_;  // sized to kept_ on the first byte past the head
  size_t ring_start_ = 0;
  size_t ring_len_ = 0;
  uint64_t total_ = 0;
};

Result<std::shared_ptr<OutputCapture>> new_capture(size_t cap);

void capture_output_write(OutputCapture& capture, std::string_view bytes);

// Blocks until the pipe's writers are all gone or a read fails; `fd` is closed
// on return.
void pipe_reader(OutputCapture& capture, int fd);

CollectedOutput collect_child_output(OutputCapture& capture);

}  // namespace orvo::os
