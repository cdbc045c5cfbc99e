/*
 * Edits the prompt as a vector of code points with a cursor between 0 and the vector's size. Line
 * operations find their bounds by scanning from a position to the nearest line feeds, so no line
 * table has to be kept in step with the edits. Browsing swaps stored entries in through set_text,
 * and it ends on a push, a clear or a step past the newest entry.
 */
#include "tui/input/input.h"

#include <algorithm>

#include "base/utf8.h"

namespace tui::input {

namespace {

using Pos = std::vector<char32_t>::difference_type;

// Vector iterators take a signed offset, so unsigned positions are converted here.
Pos at(size_t i) {
  return static_cast<Pos>(i);
}

// The start of the line holding position i.
size_t start_of_line(const PromptInput& in, size_t i) {
  while (i > 0 && in.chars[i - 1] != U'\n') --i;
  return i;
}

// The first line feed at or after i, or the end.
size_t end_of_line(const PromptInput& in, size_t i) {
  while (i < in.chars.size() && in.chars[i] != U'\n') ++i;
  return i;
}

// Removes from up to but not including to, and leaves the cursor alone; a caller that removes text
// before the cursor must move it.
void erase(PromptInput& in, size_t from, size_t to) {
  in.chars.erase(in.chars.begin() + at(from), in.chars.begin() + at(to));
}

// pos must index an existing entry. The entry is copied into the input, so later edits do not
// change the history.
void show_entry(PromptInput& in, size_t pos) {
  in.browsing_history = true;
  in.history_pos = pos;
  set_text(in, in.history[pos]);
}

}  // namespace

void insert(PromptInput& in, char32_t c) {
  in.chars.insert(in.chars.begin() + at(in.cursor), c);
  ++in.cursor;
}

void backspace(PromptInput& in) {
  if (in.cursor == 0) return;
  --in.cursor;
  erase(in, in.cursor, in.cursor + 1);
}

void delete_forward(PromptInput& in) {
  if (in.cursor < in.chars.size()) erase(in, in.cursor, in.cursor + 1);
}

void left(PromptInput& in) {
  if (in.cursor > 0) --in.cursor;
}

void right(PromptInput& in) {
  if (in.cursor < in.chars.size()) ++in.cursor;
}

void line_start(PromptInput& in) {
  in.cursor = start_of_line(in, in.cursor);
}

void line_end(PromptInput& in) {
  in.cursor = end_of_line(in, in.cursor);
}

void line_up(PromptInput& in) {
  const size_t start = start_of_line(in, in.cursor);
  if (start == 0) return;
  const size_t column = in.cursor - start;
  const size_t prev_end = start - 1;  // the line feed that ends the line above
  const size_t prev_start = start_of_line(in, prev_end);
  // With "ab", a line feed and "xyzuvw", a cursor at the end has column 6; the line above ends at
  // 2, so min(0 + 6, 2) puts it at 2.
  in.cursor = std::min(prev_start + column, prev_end);
}

void line_down(PromptInput& in) {
  const size_t column = in.cursor - start_of_line(in, in.cursor);
  const size_t feed = end_of_line(in, in.cursor);
  if (feed == in.chars.size()) return;
  const size_t next_start = feed + 1;
  // The same clamp downwards: from column 3 onto a line "x" that starts at 5 and ends at 6, min(8,
  // 6) gives 6.
  in.cursor = std::min(next_start + column, end_of_line(in, next_start));
}

bool on_first_line(const PromptInput& in) {
  return start_of_line(in, in.cursor) == 0;
}

bool on_last_line(const PromptInput& in) {
  return end_of_line(in, in.cursor) == in.chars.size();
}

void kill_to_line_start(PromptInput& in) {
  const size_t start = start_of_line(in, in.cursor);
  erase(in, start, in.cursor);
  in.cursor = start;
}

void kill_to_line_end(PromptInput& in) {
  erase(in, in.cursor, end_of_line(in, in.cursor));
}

void kill_word_back(PromptInput& in) {
  if (in.cursor == 0 || in.chars[in.cursor - 1] == U'\n') return;
  // Neither loop passes a line feed, so the deletion stays within the cursor's line.
  size_t p = in.cursor;
  while (p > 0 && in.chars[p - 1] == U' ') --p;
  while (p > 0 && in.chars[p - 1] != U' ' && in.chars[p - 1] != U'\n') --p;
  erase(in, p, in.cursor);
  in.cursor = p;
}

void set_text(PromptInput& in, std::string_view text) {
  in.chars = utf8::decode_all(text);
  in.cursor = in.chars.size();
}

std::string text(const PromptInput& in) {
  return utf8::encode_all(in.chars);
}

bool empty(const PromptInput& in) {
  return in.chars.empty();
}

void clear(PromptInput& in) {
  in.chars.clear();
  in.cursor = 0;
  in.browsing_history = false;
}

void push_history(PromptInput& in, std::string text) {
  // Only the newest entry is compared, so A, B, A stays three entries.
  if (in.history.empty() || in.history.back() != text) in.history.push_back(std::move(text));
  in.browsing_history = false;
}

void history_prev(PromptInput& in) {
  if (in.history.empty()) return;
  // The first step shows the newest entry, and the oldest one repeats: with three entries the
  // positions go 2, 1, 0, 0.
  const size_t pos =
      in.browsing_history ? (in.history_pos > 0 ? in.history_pos - 1 : 0) : in.history.size() - 1;
  show_entry(in, pos);
}

void history_next(PromptInput& in) {
  if (!in.browsing_history) return;
  // At position 2 of three entries there is nothing newer, so browsing ends with an empty input.
  // history_pos may stay stale, as it is read only while browsing.
  if (in.history_pos + 1 >= in.history.size()) {
    in.browsing_history = false;
    in.chars.clear();
    in.cursor = 0;
    return;
  }
  show_entry(in, in.history_pos + 1);
}

}  // namespace tui::input
