/*
 * Ranks candidate names by how closely they resemble a missing one and returns the best few. Both
 * sides are lowered, then each candidate gets a class from the first test it passes: same name,
 * same stem, one containing the other, or few edits. Lower classes come first, and names that pass
 * no test are dropped.
 */
#include "runner/files/near.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "base/utf8.h"
#include "remote/shell/unicode_text.h"

namespace remote::near {
namespace {

// A leading dot starts no extension: .git is its own stem, and archive.tar.gz gives archive.tar.
std::string_view stem_of(std::string_view lowered) {
  const size_t dot = lowered.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return lowered;
  return lowered.substr(0, dot);
}

// Keeps a single row of the edit table. diagonal holds the upper-left value, which row[j] loses
// when overwritten, so above must be saved first. A swap costs two: mian to main is 2.
size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Unsigned subtraction would wrap if the smaller came first.
size_t difference(size_t a, size_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

std::vector<std::string> near_names(std::string_view missing,
                                    const std::vector<std::string>& candidates, size_t limit) {
  const std::string m = full_lower(missing);
  // An empty stem would be found inside every name.
  if (m.empty()) return {};
  const std::string_view m_stem = stem_of(m);
  const std::vector<char32_t> m_chars = utf8::decode_all(m_stem);

  using Ranked = std::tuple<size_t, size_t, std::string>;  // class, length gap, name
  std::vector<Ranked> kept;
  for (const std::string& c : candidates) {
    const std::string lowered = full_lower(c);
    const std::string_view c_stem = stem_of(lowered);
    const std::vector<char32_t> c_chars = utf8::decode_all(c_stem);
    std::optional<size_t> cls;
    if (lowered == m) {
      cls = 0;
    } else if (c_stem == m_stem) {
      cls = 1;
    } else if (c_chars.size() >= 3 && (lowered.find(m_stem) != std::string::npos ||
                                       m_stem.find(c_stem) != std::string_view::npos)) {
      // The missing stem may be found in the extension too: txt matches notes.txt. Candidate stems
      // under three characters would be contained too easily.
      cls = 2;
    } else if (difference(c_chars.size(), m_chars.size()) < 3) {
      // Four characters allow two edits, three allow one, and shorter stems none.
      const size_t d = edit_distance(m_chars, c_chars);
      if (d < 3 && d + 1 < m_chars.size()) cls = 3 + d;
    }
    if (cls) kept.emplace_back(*cls, difference(lowered.size(), m.size()), c);
  }
  // Ties in class go to the smaller length gap, then to byte order of the name.
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> out;
  for (auto& [cls, gap, name] : kept) {
    if (out.size() == limit) break;
    out.push_back(std::move(name));
  }
  return out;
}

}  // namespace remote::near
