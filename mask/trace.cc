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
  for (const Edit& e : edits) {
    while (i < spans_.size() && spans_[i].out_to <= e.from) {
      grown += growth(spans_[i]);
      keep(spans_[i++]);
    }
    Span joined;
    // An edit that begins or ends inside an earlier stretch covers all of it,
    // in the input and in the output: [out_from, out_to) of the pass's text.
    const bool begins_inside = i < spans_.size() && spans_[i].out_from <= e.from;
    joined.from = begins_inside ? spans_[i].from : moved(e.from, -grown);
    const size_t out_from = begins_inside ? spans_[i].out_from : e.from;
    size_t out_to = e.to;
    bool ends_inside = false;
    while (i < spans_.size() && spans_[i].out_from < e.to) {
      grown += growth(spans_[i]);
      ends_inside = spans_[i].out_to >= e.to;
      if (ends_inside) out_to = spans_[i].out_to;
      joined.to = spans_[i++].to;
    }
    if (!ends_inside) joined.to = moved(e.to, -grown);
    // Before the edit the new text is moved by the edits passed; after it,
    // by this one too.
    const int64_t delta = static_cast<int64_t>(e.length) - static_cast<int64_t>(e.to - e.from);
    joined.out_from = moved(out_from, shift);
    joined.out_to = moved(out_to, shift + delta);
    shift += delta;
    next.push_back(joined);
  }
  while (i < spans_.size()) keep(spans_[i++]);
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
