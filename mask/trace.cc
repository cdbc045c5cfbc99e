#include "mask/trace.h"

#include <algorithm>
#include <cstdint>

namespace mask {
namespace {

// Offsets of the input and of a pass's text differ by how much the stretches
// before them grew or shrank; the sum may be negative.
size_t moved(size_t at, int64_t by) {
  return static_cast<size_t>(static_cast<int64_t>(at) + by);
}

int64_t growth(const Trace::Span& s) {
  return static_cast<int64_t>(s.out_to - s.out_from) - static_cast<int64_t>(s.to - s.from);
}

// What an edit adds to the length of the text.
int64_t change(const Trace::Edit& e) {
  return static_cast<int64_t>(e.length) - static_cast<int64_t>(e.to - e.from);
}

}  // namespace

void Trace::fold(const std::vector<Edit>& edits) {
  if (edits.empty()) return;
  std::vector<Span> next;
  next.reserve(spans_.size() + edits.size());
  size_t i = 0;
  int64_t grown = 0;  // what the stretches passed added to the pass's text
  int64_t shift = 0;  // what the edits passed add to the new text
  const auto keep = [&](Span s) {
    s.out_from = moved(s.out_from, shift);
    s.out_to = moved(s.out_to, shift);
    next.push_back(s);
  };
  for (size_t k = 0; k < edits.size();) {
    for (; i < spans_.size() && spans_[i].out_to <= edits[k].from; ++i) {
      grown += growth(spans_[i]);
      keep(spans_[i]);
    }
    // The edits and earlier stretches that overlap one another, in the pass's
    // text, become one stretch: an edit inside what an earlier replacement
    // wrote covers all that one covered, and so does every other edit of the
    // pass that lands in it.
    size_t from = edits[k].from;
    size_t to = edits[k].to;
    int64_t delta = change(edits[k++]);  // what the edits joined add to the new text
    if (i < spans_.size() && spans_[i].out_from < from) from = spans_[i].out_from;
    const int64_t grown_before = grown;
    for (bool took = true; took;) {
      took = false;
      for (; i < spans_.size() && spans_[i].out_from < to; ++i, took = true) {
        to = std::max(to, spans_[i].out_to);
        grown += growth(spans_[i]);
      }
      for (; k < edits.size() && edits[k].from < to; ++k, took = true) {
        to = std::max(to, edits[k].to);
        delta += change(edits[k]);
      }
    }
    next.push_back({.from = moved(from, -grown_before),
                    .to = moved(to, -grown),
                    .out_from = moved(from, shift),
                    .out_to = moved(to, shift + delta)});
    shift += delta;
  }
  for (; i < spans_.size(); ++i) keep(spans_[i]);
  spans_.swap(next);
}

const Trace::Span* Trace::across(size_t at) const {
  // The last stretch that begins before `at`.
  const auto it = std::ranges::partition_point(spans_, [at](const Span& s) { return s.from < at; });
  if (it == spans_.begin()) return nullptr;
  const Span& s = *(it - 1);
  return at < s.to ? &s : nullptr;
}

size_t Trace::masked_offset(size_t at) const {
  // The last stretch that ends at or before `at`.
  const auto it = std::ranges::partition_point(spans_, [at](const Span& s) { return s.to <= at; });
  if (it == spans_.begin()) return at;
  const Span& s = *(it - 1);
  return s.out_to + (at - s.to);
}

std::vector<Marker> Trace::markers(std::string_view masked) const {
  std::vector<Marker> out;
  // What a replacement wrote: text it kept around its markers (a name, a
  // quote) and the markers themselves.
  for (const Span& s : spans_)
    add_markers_in(masked.substr(s.out_from, s.out_to - s.out_from), s.out_from, out);
  return out;
}

}  // namespace mask
