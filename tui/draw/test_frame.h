// Test support of the frame drawer: a screen state to start from, one frame
// drawn into a buffer of a given size, and the buffer read back as text,
// plainly or with each run of equally styled cells written as «style|text»
// (the style named as tui/view/test_view.h names it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json/test_support.h"
#include "tui/cards/card.h"
#include "tui/draw/frame.h"
#include "tui/term/buffer.h"
#include "tui/view/test_view.h"

namespace tui::draw::testing {

inline const Instant kNow = Instant{} + std::chrono::hours(2);

// A signed-in state on the start screen, in colour, without a runner.
inline TuiState base_state(bool colour = true) {
  TuiState s;
  s.server = "https://orvo.example.com";
  s.user = "kim";
  s.namespace_id = 7;
  s.namespace_name = "default";
  s.project_name = "결제 서비스";
  s.theme = colour ? view::testing::colour_theme() : view::testing::plain_theme();
  return s;
}

// A card that arrived `ago` before kNow.
inline Card question_card(std::string_view ask,
                          std::chrono::seconds ago = std::chrono::seconds(3)) {
  return new_card(true, 1, remote::json::test_support::parsed(ask), kNow - ago);
}
inline Card approval_card(std::string_view ask,
                          std::chrono::seconds ago = std::chrono::seconds(3)) {
  return new_card(false, 2, remote::json::test_support::parsed(ask), kNow - ago);
}

// A turn that runs (the state is busy while it does), sent `ago` before
// kNow, with these steps.
inline TurnEntry& add_running_turn(TuiState& s, std::vector<Step> steps = {},
                                   std::chrono::seconds ago = std::chrono::seconds(12)) {
  TurnEntry t;
  t.text = "빌드가 왜 깨지는지 봐줘";
  t.state = "running";
  t.id = 3;
  t.steps = std::move(steps);
  t.started_at = kNow - ago;
  s.conversation_id = 41;
  s.turn_stop = std::make_shared<std::atomic<bool>>(false);
  s.transcript.emplace_back(std::move(t));
  return std::get<TurnEntry>(s.transcript.back());
}

// A finished turn with an answer of `lines` short paragraphs.
inline void add_finished_turn(TuiState& s, size_t paragraphs, uint64_t id = 2) {
  TurnEntry t;
  t.text = "질문 " + std::to_string(id);
  t.state = "done";
  t.id = id;
  for (size_t i = 0; i < paragraphs; ++i)
    t.steps.push_back({"said", "답의 " + std::to_string(i + 1) + "번째 문단"});
  s.conversation_id = 41;
  s.transcript.emplace_back(std::move(t));
}

struct Drawn {
  term::Buffer buf;
  std::optional<term::Position> cursor;

  std::vector<std::string> rows() const {
    std::vector<std::string> out = buf.rows();
    for (std::string& r : out) r.erase(r.find_last_not_of(' ') + 1);
    return out;
  }
  std::string row(size_t y) const { return rows().at(y); }
  // The whole screen's text, rows joined by line feeds.
  std::string text() const {
    std::string out;
    for (const std::string& r : rows()) out += r + "\n";
    return out;
  }
};

inline Drawn draw(TuiState& state, uint16_t width, uint16_t height, Instant now = kNow) {
  Drawn d{term::Buffer({0, 0, width, height}), std::nullopt};
  term::Frame frame(d.buf, d.buf.area());
  draw_frame(frame, state, now);
  d.cursor = frame.cursor();
  return d;
}

// A cell's look as a name: its foreground colour by the theme's names and
// its modifiers ("" for the default look).
inline std::string cell_style(const term::Cell& c, const Theme& theme) {
  term::Style s;
  if (c.fg.kind != term::Color::Kind::Reset) s.fg = c.fg;
  if (c.bg.kind != term::Color::Kind::Reset) s.bg = c.bg;
  s.add = c.modifiers;
  return view::testing::style_name(s, theme);
}

inline std::string style_at(const Drawn& d, const Theme& theme, uint16_t x, uint16_t y) {
  return cell_style(d.buf.at(x, y), theme);
}

inline std::string styled_rows(const Drawn& d, const Theme& theme) {
  const term::Buffer& buf = d.buf;
  std::string out;
  for (uint16_t y = 0; y < buf.area().height; ++y) {
    std::string row;
    std::string run, run_style;
    const auto flush = [&] {
      if (run.empty()) return;
      row += run_style.empty() ? run : "«" + run_style + "|" + run + "»";
      run.clear();
    };
    uint16_t end = buf.area().width;
    while (end > 0 && buf.at(end - 1, y).symbol == " " &&
           cell_style(buf.at(end - 1, y), theme).empty())
      --end;
    for (uint16_t x = 0; x < end; ++x) {
      const term::Cell& c = buf.at(x, y);
      const std::string name = cell_style(c, theme);
      if (name != run_style) {
        flush();
        run_style = name;
      }
      run += c.symbol;
    }
    flush();
    out += row + "\n";
  }
  return out;
}

}  // namespace tui::draw::testing
