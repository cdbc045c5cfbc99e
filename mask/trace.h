// Masking that tells where it replaced, for callers that hand on a masked
// text in parts and must not cut a secret in two.
//   mask_traced(text): the masked text and, in the offsets of the input, the
//     stretches that replacements covered (a replacement of text that an
//     earlier replacement wrote covers what that one covered).
//   Trace::across(at): the stretch that holds input offset `at` strictly
//     inside it, or none: cutting the input there would split a secret.
//   Trace::masked_offset(at): where input offset `at`, outside every
//     stretch, falls in the masked text.
//   Trace::markers(masked): where the markers the replacements wrote stand
//     in the masked text, in order; a marker the input held itself is not
//     among them.
// The input must be valid UTF-8: the offsets are those of the input.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "mask/text.h"

namespace mask {

class Trace {
 public:
  // [from, to) of the input became [out_from, out_to) of the output.
  struct Span {
    size_t from = 0, to = 0;
    size_t out_from = 0, out_to = 0;
  };
  // One replacement of a pass: [from, to) of the text the pass read became
  // `length` bytes.
  struct Edit {
    size_t from = 0, to = 0;
    size_t length = 0;
  };

  // Takes in the replacements of one pass, in order and not overlapping.
  void fold(const std::vector<Edit>& edits);

  const Span* across(size_t at) const;
  size_t masked_offset(size_t at) const;
  std::vector<Marker> markers(std::string_view masked) const;
  const std::vector<Span>& spans() const { return spans_; }

 private:
  // In input order; out_from and out_to are offsets of the text the last
  // folded pass wrote.
  std::vector<Span> spans_;
};

struct Traced {
  Masked masked;
  Trace trace;
};

Traced mask_traced(std::string_view text);

}  // namespace mask
