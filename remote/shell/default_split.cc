/*
 * Cuts a word at the blanks inside its "${…}" defaults, and tells which expansions take such a
 * default. The cut is one pass from left to right, with a cursor for each of the blanks, openings,
 * closings and filled offsets. The cursors only move forward, so the lists must ascend; the
 * closings alone are sorted here.
 */
#include "remote/shell/default_split.h"

#include <algorithm>

namespace remote::danger {

namespace {

// The range check must come first: cast to char, U+0141 could pass as 'A' (0x41).
bool is_name_code(char32_t c) {
  return c < 128 && is_name_char(static_cast<char>(c));
}

}  // namespace

std::vector<CutWord> cut_at_blanks(std::string_view text, const FilledAt& filled,
                                   const std::vector<BraceSpan>& braces,
                                   const std::vector<size_t>& blanks) {
  // The braces in the order their '}' stand, to meet each once.
  std::vector<size_t> by_close(braces.size());
  for (size_t b = 0; b < braces.size(); ++b) by_close[b] = b;
  std::ranges::sort(by_close, {}, [&](size_t b) { return braces[b].close; });
  // The index of the word each '$' fell in. The starting value matches no word, since fewer than
  // text.size() words have ended at any offset in the loop.
  std::vector<size_t> word_of(braces.size(), text.size());
  std::vector<CutWord> out;
  CutWord word;
  // The braces whose "${" stands in the word being made and is not closed.
  std::vector<size_t> held;
  // A "${" still open gets a '}' here; its own '}', met in a later word, is then dropped.
  auto end_word = [&] {
    for (size_t k = held.size(); k > 0; --k) word.text += '}';
    out.push_back(std::move(word));
    word = {};
    held.clear();
  };
  size_t next_blank = 0, next_open = 0, next_close = 0, next_filled = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    while (next_blank < blanks.size() && blanks[next_blank] < at) ++next_blank;
    if (next_blank < blanks.size() && blanks[next_blank] == at) {
      end_word();
      continue;
    }
    for (; next_open < braces.size() && braces[next_open].open <= at; ++next_open) {
      word_of[next_open] = out.size();
      held.push_back(next_open);
    }
    bool dropped = false;
    for (; next_close < by_close.size() && braces[by_close[next_close]].close <= at; ++next_close) {
      // In "x${X:-a ${Y:-b c}d}y" Y opens in word 1, but its '}' at 16 comes in word 2, so it is
      // dropped, as X's at 18 is: "cdy" is left.
      const size_t b = by_close[next_close];
      // Those opened after it in the word are closed by now.
      if (word_of[b] == out.size() && !held.empty() && held.back() == b)
        held.pop_back();
      else
        dropped = true;
    }
    while (next_filled < filled.size() && filled[next_filled] < at) ++next_filled;
    if (dropped) continue;
    if (next_filled < filled.size() && filled[next_filled] == at)
      word.filled.push_back(static_cast<uint32_t>(word.text.size()));
    word.text += text[at];
  }
  // No blank ends the last word, so it is added here, even when empty.
  end_word();
  return out;
}

bool is_splitting_default(std::u32string_view text, size_t open) {
  size_t i = open + 2;
  if (i >= text.size()) return false;
  // "${!X…}" names X's value; "${#X}" is a length.
  if ((text[i] == '!' || text[i] == '#') && i + 1 < text.size() && is_name_code(text[i + 1])) ++i;
  // With no name after it, '#' or '!' is read as the parameter itself: in "${#-x}" the '-' then
  // begins the default.
  if (i < text.size() && is_name_code(text[i])) {
    while (i < text.size() && is_name_code(text[i])) ++i;
  } else if (i < text.size() && std::u32string_view(U"@*#?$!-").contains(text[i])) {
    ++i;
  } else {
    return false;
  }
  if (i < text.size() && text[i] == ':') ++i;
  // The ':' may be missing, but what follows it must be the operator at once: "${X: -1}" has a
  // blank there, so it is no default.
  return i < text.size() && (text[i] == '-' || text[i] == '=' || text[i] == '+');
}

}  // namespace remote::danger
