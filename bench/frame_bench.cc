// Drawing a 200x60 screen through the frame diff and the ANSI backend.
//   Unchanged: the same frame again writes no byte.
//   OneChar: frames that differ in one character write only that cell.
//   FullRepaint: the reference: every frame written whole (the screen cleared
//     before each draw), as a drawing without a diff would.
//   BuildAndDiff: the cost of one frame: rendering it into a fresh buffer
//     (text, styles, a box) and comparing it with the last.
// "bytes" is the number of bytes written per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "tui/term/ansi_backend.h"
#include "tui/term/block.h"
#include "tui/term/paragraph.h"
#include "tui/term/terminal.h"

namespace {

using namespace tui::term;

constexpr uint16_t kWidth = 200, kHeight = 60;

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

// A chat-like frame: styled transcript rows of Korean and ASCII text, a card
// box, an input rule and a status row. `mark` changes one character.
void render(Frame& f, char mark) {
  Buffer& buf = f.buffer();
  const Style text = Style().set_fg(Color::rgb(203, 213, 225));
  const Style muted = Style().set_fg(Color::rgb(148, 163, 184));
  const Style key = Style().set_fg(Color::rgb(255, 106, 97)).add_modifier(mod::kBold);
  std::vector<Line> rows;
  for (int i = 0; i < 44; ++i) {
    rows.push_back(Line{Span(" ● ", key), Span("파일을 읽고 변경 내용을 정리했습니다 ", text),
                        Span("src/main.cc:" + std::to_string(i * 7), muted),
                        Span(" · the agent edited three files and ran the tests again", text)});
  }
  Paragraph(std::move(rows)).render(Rect{0, 0, kWidth, 44}, buf);
  const Rect card{0, 44, kWidth, 12};
  Block box = Block()
                  .borders(borders::kAll)
                  .border_style(Style().set_fg(Color::rgb(251, 191, 36)))
                  .title(Line(" 명령 실행을 허용하시겠습니까? ", key))
                  .title(Line(" 1/1 ", muted).aligned(Alignment::Right));
  box.render(card, buf);
  Paragraph(Line("rm -rf build && cmake -S . -B build && ninja -C build", text))
      .render(box.inner(card), buf);
  buf.set_string(0, 57, std::string(kWidth, '-'), muted);
  buf.set_string(2, 58, std::string("> 입력 중인 글 ") + mark, text);
  buf.set_line(0, 59, Line{Span(" orvo · 프로젝트 ", key), Span("ask · 로컬 러너", muted)});
}

void BM_Unchanged(benchmark::State& state) {
  Screen s;
  (void)s.term.draw([](Frame& f) { render(f, 'a'); });
  s.bytes = 0;
  for (auto _ : state) (void)s.term.draw([](Frame& f) { render(f, 'a'); });
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(s.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Unchanged)->Unit(benchmark::kMicrosecond);

void BM_OneChar(benchmark::State& state) {
  Screen s;
  (void)s.term.draw([](Frame& f) { render(f, 'a'); });
  s.bytes = 0;
  char mark = 'a';
  for (auto _ : state) {
    mark = mark == 'a' ? 'b' : 'a';
    (void)s.term.draw([mark](Frame& f) { render(f, mark); });
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(s.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneChar)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    (void)s.term.clear();
    (void)s.term.draw([](Frame& f) { render(f, 'a'); });
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(s.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// The frame alone, without the terminal: a fresh buffer rendered and diffed.
void BM_BuildAndDiff(benchmark::State& state) {
  Buffer last(Rect{0, 0, kWidth, kHeight});
  Buffer next(Rect{0, 0, kWidth, kHeight});
  std::vector<Update> updates;
  for (auto _ : state) {
    next.reset();
    Frame f(next, next.area());
    render(f, 'a');
    last.diff(next, updates);
    benchmark::DoNotOptimize(updates.data());
  }
}
BENCHMARK(BM_BuildAndDiff)->Unit(benchmark::kMicrosecond);

}  // namespace
