// Masking of a text too long to hold (a multi-gigabyte log, say): the text
// arrives in pieces and leaves masked in pieces, and only a few windows of it
// are kept at any time.
//
//   WindowMasker m;
//   std::string out;
//   for (...) m.push(piece, out);   // appends what is ready to `out`
//   m.finish(out);
//   if (m.changed()) ...            // some secret was replaced
//
// The held text is cut after its last line end short of a look-ahead (else at
// StreamMasker's commit boundary) and the part before the cut is masked on its
// own only when that gives what masking it together with the look-ahead gives:
// no secret crosses the cut. Otherwise the window grows. At the hold limit
// (one long line, say) the text is masked as a whole and handed on up to the
// look-ahead before its end, moved off any secret that crosses that point
// (forced_cut); the look-ahead stays held and is masked again with what
// follows. A secret whose match would reach more than the look-ahead past a
// cut is masked as the two sides mask it.
// Until the end, the held text is masked as a text that goes on (End::Open):
// a value whose closing mark has not come runs masked to the end of what is
// held, and no cut goes inside it while it can grow. At the hold limit its
// lines are handed on masked and its first line stays held before what
// follows (not handed on again), so that it stays masked until its mark
// comes or the text ends.
// The input must be valid UTF-8 and every piece whole characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mask/boundary.h"
#include "mask/text.h"
#include "mask/trace.h"

namespace mask {

struct WindowSizes {
  size_t window = size_t{1} << 20;       // masked at a time
  size_t lookahead = size_t{64} << 10;   // kept after a cut to see across it
  size_t hold_limit = size_t{16} << 20;  // never held longer than this
};

// Where `text`, masked as a whole to `together`, may be cut so that the part
// before the cut masks on its own to the start of `together`: after the last
// line end short of `lookahead` before the end, else at the commit boundary
// of the text before that. None when there is no such place or a secret may
// cross it.
struct Cut {
  size_t at = 0;
  Masked head;  // the text before the cut, masked
};
// `end` is how the text and its parts are masked.
std::optional<Cut> find_cut(std::string_view text, const Masked& together, size_t lookahead,
                            End end = End::Final);
// The same at a place already found (0 < at < text.size()).
std::optional<Cut> cut_at(std::string_view text, const Masked& together, size_t at,
                          End end = End::Final);
// Where text held to the hold limit is cut when no line end or blank gave a
// place: the look-ahead before its end stays held. When that point falls
// inside a secret, the cut moves before it if that still hands on half the
// text, else after it: to the end when one secret reaches from the first
// half to the end (the text is masked whole). None for a text no longer than
// the look-ahead. The head's count is the number of secrets in it.
std::optional<Cut> forced_cut(std::string_view text, size_t lookahead, End end = End::Final);

class WindowMasker {
 public:
  WindowMasker() = default;
  explicit WindowMasker(WindowSizes sizes) : sizes_(sizes), next_try_(first_try()) {}

  void push(std::string_view piece, std::string& out);
  void finish(std::string& out);

  bool changed() const { return changed_; }
  size_t held() const { return held_.size(); }

 private:
  size_t first_try() const { return sizes_.window + sizes_.lookahead; }
  bool try_commit(std::string& out);
  void force_cut(std::string& out);
  // Hands on the lines of a value still open at the end of held_ (masked in
  // `t`) up to the last line start at or before `point`; false when it is no
  // such value.
  bool hand_on_open_value(const Traced& t, size_t point, std::string& out);
  void flush(std::string& out);
  // Appends a masked head of held_ to `out`, without the opener's line.
  void emit(std::string_view masked, std::string& out);

  WindowSizes sizes_;
  size_t next_try_ = first_try();
  std::string held_;
  // The length of the line at the start of held_ that opened a value still
  // open at a forced cut: held again so that what follows reads as that
  // value, but handed on before.
  size_t opener_ = 0;
  bool changed_ = false;
  // The places a cut may go, read from held_ short of the look-ahead; read
  // again from the start after a cut (which moves the text).
  BoundaryScan scan_;
  bool scanned_ = false;
};

}  // namespace mask
