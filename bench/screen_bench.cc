// The full screen's own frame on a 200x60 terminal, drawn by the frame
// drawing over a screen state with a long transcript, through
// the frame diff and the ANSI backend.
//   Unchanged: the same state drawn again writes no byte.
//   OneCharTyped: one character more in the input box.
//   BuildAndDiff: one whole frame laid out from the state and compared with
//     the last, without the terminal.
// "bytes" is the number of bytes written per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "tui/draw/frame.h"
#include "tui/state/notice.h"
#include "tui/term/ansi_backend.h"
#include "tui/term/terminal.h"

namespace {

using namespace tui::term;

constexpr uint16_t kWidth = 200, kHeight = 60;

tui::TuiState chat_state() {
  tui::TuiState s;
  s.theme = tui::detect_theme([](std::string_view name) -> std::optional<std::string> {
    if (name == "COLORTERM") return "truecolor";
    if (name == "TERM") return "xterm-256color";
    return std::nullopt;
  });
  s.server = "https://orvo.example";
  s.user = "kim";
  s.project_name = "web";
  for (int i = 0; i < 80; ++i)
    tui::push_notice(s,
                     "파일을 읽고 변경 내용을 정리했습니다 src/main.cc:" + std::to_string(i * 7) +
                         " · the agent edited three files and ran the tests again",
                     static_cast<uint8_t>(i % 3));
  for (char32_t c : std::u32string(U"테스트를 다시 돌려 주세요")) s.input.chars.push_back(c);
  s.input.cursor = s.input.chars.size();
  return s;
}

struct Screen {
  size_t bytes = 0;
  AnsiBackend backend{AnsiIo{[this](std::string_view b) -> Result<> {
                               bytes += b.size();
                               return {};
                             },
                             [] {
                               return Result<Size>(Size{kWidth, kHeight});
                             },
                             nullptr}};
  Terminal term = *Terminal::create(backend);
};

void BM_ScreenUnchanged(benchmark::State& state) {
  Screen s;
  tui::TuiState chat = chat_state();
  (void)s.term.draw([&](Frame& f) { tui::draw::draw_frame(f, chat); });
  s.bytes = 0;
  for (auto _ : state) (void)s.term.draw([&](Frame& f) { tui::draw::draw_frame(f, chat); });
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(s.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScreenUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ScreenOneCharTyped(benchmark::State& state) {
  Screen s;
  tui::TuiState chat = chat_state();
  (void)s.term.draw([&](Frame& f) { tui::draw::draw_frame(f, chat); });
  s.bytes = 0;
  bool more = false;
  for (auto _ : state) {
    more = !more;
    if (more) {
      chat.input.chars.push_back(U'x');
    } else {
      chat.input.chars.pop_back();
    }
    chat.input.cursor = chat.input.chars.size();
    (void)s.term.draw([&](Frame& f) { tui::draw::draw_frame(f, chat); });
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(s.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScreenOneCharTyped)->Unit(benchmark::kMicrosecond);

void BM_ScreenBuildAndDiff(benchmark::State& state) {
  tui::TuiState chat = chat_state();
  Buffer last(Rect{0, 0, kWidth, kHeight});
  Buffer next(Rect{0, 0, kWidth, kHeight});
  std::vector<Update> updates;
  for (auto _ : state) {
    next.reset();
    Frame f(next, next.area());
    tui::draw::draw_frame(f, chat);
    last.diff(next, updates);
    benchmark::DoNotOptimize(updates.data());
  }
}
BENCHMARK(BM_ScreenBuildAndDiff)->Unit(benchmark::kMicrosecond);

}  // namespace
