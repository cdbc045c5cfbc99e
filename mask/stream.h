// Masking of text that arrives in pieces (a command's output, for instance).
//   StreamMasker keeps everything received and masks it up to a commit
//   boundary: on finish() the end; otherwise the end of the last whitespace
//   character, moved back to the start of the unfinished last line when that
//   line holds a trigger word (a secret may still be coming there).
//   Each call reports nothing when the masked text is what it gave before, the
//   new tail when the masked text extends it, and a replacement otherwise.
//
// The cost is linear in the text received, however it is cut into pieces:
//   - the part before a cut that WindowMasker's rule finds safe is settled and
//     never masked again; each call masks only the pending part after it;
//   - when the pending part is long and the new text short, the output waits
//     until the new text is a fair share of the pending part (about half of
//     it at most is held back), so tiny pieces cost no more than their size;
//   - finish() masks the whole text once, so the final output is the whole
//     text masked, whatever the pieces were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mask/boundary.h"
#include "mask/window.h"

namespace mask {

class StreamMasker {
 public:
  struct Update {
    enum class Kind { None, Append, Replace };
    Kind kind = Kind::None;
    // The output keeps its first `keep` bytes and `text` follows them (for an
    // Append, `keep` is the whole output given before).
    size_t keep = 0;
    std::string text;
  };

  // Small sizes: a stream is shown as it comes.
  static constexpr WindowSizes kSizes{.window = 4096, .lookahead = 1024, .hold_limit = 64 << 10};

  StreamMasker() : StreamMasker(kSizes) {}
  explicit StreamMasker(WindowSizes sizes) : sizes_(sizes), next_try_(first_try()) {}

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
  size_t first_try() const { return sizes_.window + sizes_.lookahead; }
  // Masks received_ from `from` up to `boundary` in place of output_ from
  // `out_from`.
  Update commit(size_t from, size_t out_from, size_t boundary, Masked& masked);
  void settle(size_t boundary, const Masked& pending);

  WindowSizes sizes_;
  size_t next_try_;
  std::string received_;
  std::string output_;
  size_t committed_ = 0;
  size_t settled_ = 0;      // received_ before this is masked for good ...
  size_t settled_out_ = 0;  // ... as this many bytes of output_
  BoundaryScan scan_;
};

}  // namespace mask
