#include "mask/trace.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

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

void Trace::keep_line_ends(std::string_view read, size_t read_at, std::string_view wrote,
                           size_t wrote_at, std::vector<LineEnd>& kept) {
  size_t in = read.find('\n');
  for (size_t out = wrote.find('\n'); out != std::string_view::npos && in != std::string_view::npos;
       out = wrote.find('\n', out + 1), in = read.find('\n', in + 1))
    kept.push_back({.in = read_at + in, .out = wrote_at + out});
}

std::optional<size_t> Trace::input_line_end(size_t at) const {
  // The first stretch whose output does not end before `at`.
  const auto it =
      std::ranges::partition_point(spans_, [at](const Span& s) { return s.out_to <= at; });
  if (it == spans_.end() || at < it->out_from) {
    if (it == spans_.begin()) return at;
    return (it - 1)->to + (at - (it - 1)->out_to);
  }
  const auto e =
      std::ranges::partition_point(line_ends_, [at](const LineEnd& l) { return l.out < at; });
  if (e != line_ends_.end() && e->out == at) return e->in;
  return std::nullopt;
}

void Trace::fold_line_ends(const std::vector<Edit>& edits, const std::vector<LineEnd>& kept) {
  // The line ends kept before, moved by the edits before them; those the
  // pass read again are dropped here and come back through `kept`.
  std::vector<LineEnd> moved_on;
  size_t k = 0;
  int64_t shift = 0;
  for (const LineEnd& l : line_ends_) {
    for (; k < edits.size() && edits[k].to <= l.out; ++k) shift += change(edits[k]);
    if (k < edits.size() && edits[k].from <= l.out) continue;
    moved_on.push_back({.in = l.in, .out = moved(l.out, shift)});
  }
  std::vector<LineEnd> taken;
  for (const LineEnd& l : kept)
    if (const std::optional<size_t> in = input_line_end(l.in))
      taken.push_back({.in = *in, .out = l.out});
  line_ends_.clear();
  std::ranges::merge(moved_on, taken, std::back_inserter(line_ends_),
                     [](const LineEnd& a, const LineEnd& b) { return a.out < b.out; });
}

void Trace::fold(const std::vector<Edit>& edits, const std::vector<LineEnd>& kept) {
  if (edits.empty()) return;
  if (!line_ends_.empty() || !kept.empty()) fold_line_ends(edits, kept);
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

std::optional<size_t> Trace::input_line(size_t at) const {
  if (at == 0) return 0;
  const std::optional<size_t> end = input_line_end(at - 1);
  if (!end) return std::nullopt;
  return *end + 1;
}

size_t Trace::masked_line(size_t begin) const {
  if (begin == 0) return 0;
  const size_t nl = begin - 1;
  // The first stretch that does not end before the line end.
  const auto it = std::ranges::partition_point(spans_, [nl](const Span& s) { return s.to <= nl; });
  if (it == spans_.end() || nl < it->from) return masked_offset(nl) + 1;
  // A replacement took the line end: the line is on the masked line after
  // the last line end it kept up to there, or on its first.
  const auto e =
      std::ranges::partition_point(line_ends_, [nl](const LineEnd& l) { return l.in <= nl; });
  if (e != line_ends_.begin() && (e - 1)->out >= it->out_from) return (e - 1)->out + 1;
  return it->out_from;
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
