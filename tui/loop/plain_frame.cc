/*
 * Lays the screen out from the bottom up: status row, input box above it, transcript in what
 * remains. plain_frame computes the heights with saturating subtraction, so a tiny terminal
 * shrinks parts to nothing instead of wrapping around. draw_transcript picks the visible lines and
 * records the page height in the state.
 */
#include "tui/loop/plain_frame.h"

#include <algorithm>

#include "tui/draw/ambiguous.h"
#include "tui/draw/input_box.h"
#include "tui/draw/model_name.h"
#include "tui/draw/status_line.h"
#include "tui/input/layout.h"
#include "tui/loop/width_probe.h"

namespace tui {

using term::Rect;

namespace {

constexpr size_t kMostInputRows = 6;
constexpr uint16_t kCompletionRows = 8;
constexpr size_t kNarrowest = 10, kWidest = 104;

// Searches from the newest entry back; 0 when there is no turn.
uint64_t last_turn_id(const std::vector<TranscriptEntry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (const auto* turn = std::get_if<TurnEntry>(&*it)) return turn->id;
  return 0;
}

void draw_transcript(term::Buffer& buf, TuiState& state, Rect area) {
  const std::vector<std::string>& frames = state.theme.spinner_frames;
  const std::string spinner =
      frames.empty() ? std::string() : frames[state.spinner_frame % frames.size()];
  const view::ViewContext ctx{
      .theme = state.theme,
      .run_states = state.run_states,
      .spinner = spinner,
      .user = state.user,
      .model_label = draw::model_name_of(state),
      .width = std::clamp<size_t>(area.width, kNarrowest, kWidest),
      .last_turn_id = last_turn_id(state.transcript),
      .now = Clock::now(),
  };
  const std::vector<const term::Line*>& all = state.transcript_view.lines(state.transcript, ctx);
  // Blank lines at the end are left out, so the last line with text sits at the bottom.
  size_t end = all.size();
  while (end > 0 && all[end - 1]->width() == 0) --end;
  const size_t rows = area.height;
  const size_t most_scroll = end > rows ? end - rows : 0;
  const size_t scroll = static_cast<size_t>(std::min<uint64_t>(state.scroll, most_scroll));
  const size_t last = end - scroll;
  const size_t first = last > rows ? last - rows : 0;
  for (size_t i = first; i < last; ++i)
    buf.set_line(area.x, static_cast<uint16_t>(area.y + (i - first)), *all[i], area.width);
  state.page_rows = rows;
}

}  // namespace

void plain_frame(term::Frame& frame, TuiState& state) {
  // Set before the early return, so an empty area resets it too.
  state.card_drawn = false;
  term::Buffer& buf = frame.buffer();
  const Rect area = frame.area();
  if (area.empty()) return;
  const uint16_t status_y = static_cast<uint16_t>(area.bottom() - 1);
  const size_t typed =
      input::layout_input_lines(state.input, area.width < 4 ? 0 : area.width - 4).rows.size();
  // Two rows more than the text, which counts as 1 to 6 rows. On 24 rows with one typed row the
  // box takes 3, from row 20, and the transcript gets 20; a leading slash makes the box 11 and
  // leaves 12.
  uint16_t box = static_cast<uint16_t>(2 + std::clamp<size_t>(typed, 1, kMostInputRows));
  if (!state.input.chars.empty() && state.input.chars.front() == U'/') box += kCompletionRows;
  // Leaves a row for the status line.
  box = std::min<uint16_t>(box, term::sat_sub(area.height, 1));
  const uint16_t box_y = term::sat_sub(status_y, box);
  draw_transcript(buf, state, {area.x, area.y, area.width, term::sat_sub(box_y, area.y)});
  if (auto cursor = draw::input_box(buf, state, {area.x, box_y, area.width, box}))
    frame.set_cursor(*cursor);
  draw::status_line(buf, state, {area.x, status_y, area.width, 1});
  if (ambiguous_width_flag().load()) draw::fix_ambiguous_cells(buf);
}

}  // namespace tui
