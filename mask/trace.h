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
//   Trace::line_ends(): the line ends that replacements kept, each where it
//     stands in the input and in the masked text, in order. A replacement
//     that keeps fewer line ends than it read keeps its first ones; a line
//     end written over a second time stands for the one the first
//     replacement kept, or for none when that one dropped it.
//   Trace::input_line(at): where the masked line that begins at `at` begins
//     in the input: after the line end its own stands for (a line end kept
//     leads to its own line, even where the replacement took the text
//     before it); none when its line end stands for none.
//   Trace::masked_line(begin): a place on the masked line that stands for
//     the input line at `begin`: a line taken in with a secret is shown as
//     the masked line after the last line end kept before it, or as the one
//     where the replacement begins.
// The input must be valid UTF-8: the offsets are those of the input.
#pragma once

#include <cstddef>
#include <optional>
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

  // A line end at `in` of one text that stands at `out` in another.
  struct LineEnd {
    size_t in = 0, out = 0;
  };

  // Takes in the replacements of one pass, in order and not overlapping,
  // and the line ends they kept: `in` in the text the pass read, `out` in
  // the text it wrote.
  void fold(const std::vector<Edit>& edits, const std::vector<LineEnd>& kept = {});
  // The line ends of `read`, at `read_at` in the text a pass read, paired in
  // order with those of `wrote`, what a replacement made of it at `wrote_at`
  // in the text the pass wrote, for fold().
  static void keep_line_ends(std::string_view read, size_t read_at, std::string_view wrote,
                             size_t wrote_at, std::vector<LineEnd>& kept);

  const Span* across(size_t at) const;
  size_t masked_offset(size_t at) const;
  std::vector<Marker> markers(std::string_view masked) const;
  const std::vector<Span>& spans() const { return spans_; }
  const std::vector<LineEnd>& line_ends() const { return line_ends_; }
  std::optional<size_t> input_line(size_t at) const;
  size_t masked_line(size_t begin) const;

 private:
  void fold_line_ends(const std::vector<Edit>& edits, const std::vector<LineEnd>& kept);
  // Where line end `at` of the text the last folded pass wrote stands in
  // the input, or none when a replacement wrote it.
  std::optional<size_t> input_line_end(size_t at) const;

  // In input order; out_from and out_to are offsets of the text the last
  // folded pass wrote.
  std::vector<Span> spans_;
  // In order; `out` in the text the last folded pass wrote, always within a
  // stretch's output.
  std::vector<LineEnd> line_ends_;
};

struct Traced {
  Masked masked;
  Trace trace;
};

Traced mask_traced(std::string_view text, End end = End::Final);

}  // namespace mask
