/*
 * Compares two texts line by line and yields the edits as a flat list of Same, Removed and Added.
 * The lines are views into the caller's text, which must outlive them. Equal lines at both ends
 * are set aside first, and Myers' greedy search runs on the middle; if it gives up, the middle is
 * removed and added whole. A separate test looks for a zero byte near the start of a content.
 */
#include "snapshot/diff/lines.h"

#include <algorithm>

namespace snapshot::diff {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    // The line feed stays in its line: "a\nb" gives "a\n" and "b". A last line that only gains a
    // line feed therefore compares as changed.
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

namespace {

// The greedy forward search over the middle parts a[p, p+n) and b[p, p+m).
// Each pass keeps the entries of V for k in [-d-1, d+1] as they were before
// the pass; the backtrack reads them to find the step taken into each point.
// Returns false when no path of at most `dmax` edits exists.
bool middle_ops(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                int64_t p, int64_t n, int64_t m, std::vector<DiffOp>& out) {
  const int64_t dmax = std::min<int64_t>(n + m, kMaxPasses);
  const int64_t offset = dmax + 1;
  std::vector<int64_t> v(static_cast<size_t>(2 * dmax + 3), 0);
  auto at = [&](std::vector<int64_t>& table, int64_t k) -> int64_t& {
    return table[static_cast<size_t>(k + offset)];
  };
  auto same = [&](int64_t x, int64_t y) { return a[p + x] == b[p + y]; };

  std::vector<std::vector<int64_t>> traces;
  int64_t found = -1;
  for (int64_t d = 0; d <= dmax && found < 0; ++d) {
    traces.emplace_back(v.begin() + (-d - 1 + offset), v.begin() + (d + 1 + offset) + 1);
    for (int64_t k = -d; k <= d; k += 2) {
      // V[k] is the furthest x on diagonal k = x - y. Coming from k+1 keeps x and adds a line of
      // b; coming from k-1 moves x on and removes a line of a, also on a tie. Pass 0 reads the
      // zero at V[1].
      int64_t x =
          (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
      int64_t y = x - k;
      while (x < n && y < m && same(x, y)) {
        ++x;
        ++y;
      }
      at(v, k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  // n + m edits always suffice, so this needs n + m above kMaxPasses. `out` is still untouched,
  // ready for the caller's fallback.
  if (found < 0) return false;

  std::vector<DiffOp> rev;
  int64_t x = n, y = m;
  for (int64_t d = found; d >= 0; --d) {
    if (d == 0) {
      while (x > 0 && y > 0) {
        rev.push_back(DiffOp::Same);
        --x;
        --y;
      }
      break;
    }
    const std::vector<int64_t>& t = traces[static_cast<size_t>(d)];
    auto trace = [&](int64_t k) { return t[static_cast<size_t>(k + d + 1)]; };
    const int64_t k = x - y;
    // Repeats the search's choice on the values saved before pass d, so the walk retraces the same
    // path. With one line replaced, it goes from (1, 1) by Added to (1, 0), then by Removed to (0,
    // 0); reversed, the removal comes first.
    const bool down = k == -d || (k != d && trace(k - 1) < trace(k + 1));
    const int64_t kp = down ? k + 1 : k - 1;
    const int64_t x0 = trace(kp);
    const int64_t y0 = x0 - kp;
    while (x > x0 && y > y0) {
      rev.push_back(DiffOp::Same);
      --x;
      --y;
    }
    rev.push_back(down ? DiffOp::Added : DiffOp::Removed);
    x = x0;
    y = y0;
  }
  out.insert(out.end(), rev.rbegin(), rev.rend());
  return true;
}

}  // namespace

std::vector<DiffOp> myers_lines(const std::vector<std::string_view>& a,
                                const std::vector<std::string_view>& b) {
  const int64_t la = static_cast<int64_t>(a.size());
  const int64_t lb = static_cast<int64_t>(b.size());
  int64_t p = 0;
  while (p < la && p < lb && a[p] == b[p]) ++p;
  // Counting only what the prefix left keeps a line out of both ends: one x against two gives p =
  // 1, s = 0 and one Added.
  int64_t s = 0;
  while (s < la - p && s < lb - p && a[la - 1 - s] == b[lb - 1 - s]) ++s;
  const int64_t n = la - p - s;
  const int64_t m = lb - p - s;

  std::vector<DiffOp> ops(static_cast<size_t>(p), DiffOp::Same);
  if (!middle_ops(a, b, p, n, m, ops)) {
    ops.insert(ops.end(), static_cast<size_t>(n), DiffOp::Removed);
    ops.insert(ops.end(), static_cast<size_t>(m), DiffOp::Added);
  }
  ops.insert(ops.end(), static_cast<size_t>(s), DiffOp::Same);
  return ops;
}

LineCounts line_counts(std::string_view old_text, std::string_view new_text) {
  LineCounts counts;
  for (DiffOp op : myers_lines(split_lines(old_text), split_lines(new_text))) {
    if (op == DiffOp::Added) ++counts.additions;
    if (op == DiffOp::Removed) ++counts.deletions;
  }
  return counts;
}

bool looks_binary(std::string_view content) {
  return content.substr(0, kBinaryWindow).find('\0') != std::string_view::npos;
}

}  // namespace snapshot::diff
