// Laying out the transcript of a 500-turn conversation at 104 columns, as
// every frame of the full screen does. Each turn has tool steps, a Markdown
// answer (heading, list, code block, table) and a result record (summary,
// warning, blocks, evidence, model line, files, changes, notes, details);
// the last turn is still running and streams its answer.
//   Full: the reference: every entry laid out again (transcript_lines).
//   Cached: what a frame costs through the cache while the last turn runs:
//     every entry compared, the running turn laid out again.
//   CachedAfterResize: the first frame after the width changed (everything
//     laid out, then kept).
// "lines" is the number of screen lines per frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json/json.h"
#include "tui/theme.h"
#include "tui/view/transcript.h"
#include "tui/view/transcript_cache.h"

namespace {

using namespace tui;
using tui::view::ViewContext;

constexpr int kTurns = 500;
constexpr size_t kWidth = 104;

const char* const kSaid =
    "## 원인\n"
    "세션 쿠키의 `Max-Age` 가 **0** 으로 덮어써져 두 번째 요청에서 세션이 끊깁니다. "
    "The refresh path rewrites the cookie before the session store has answered, so the "
    "browser drops it on the next request.\n\n"
    "1. 첫 요청이 쿠키를 새로 만듭니다\n"
    "2. 두 번째 요청이 만료된 쿠키를 보냅니다\n"
    "   - 캐시를 비운 뒤에만 재현됩니다\n\n"
    "```rust\n"
    "fn refresh(c: &mut Cookie) {\n"
    "    c.set_max_age(None);\n"
    "    c.set_path(\"/\");\n"
    "}\n"
    "```\n\n"
    "| 파일 | 바뀐 줄 |\n|---|---|\n| src/auth/cookie.rs | 12 |\n| src/auth/session.rs | 3 |\n";

const char* const kAnswer = R"({
  "summary": "**쿠키 갱신** 때 만료 시간이 0 으로 덮어써져 세션이 끊깁니다.",
  "assumptions": ["브라우저는 쿠키를 막지 않는다고 보았습니다."],
  "blocks": [{"type": "list", "items": ["`refresh` 에서 `Max-Age` 를 지웁니다", "회귀 테스트를 더합니다"]}],
  "evidence": [{"kind": "code", "path": "src/auth/cookie.rs", "line": 88},
               {"kind": "doc", "title": "세션 설계", "drift": true}],
  "model": "model-a",
  "files": [{"name": "session-report.md", "size": 2048}],
  "changes": {"label": "바뀐 파일 2개", "files": [
    {"file": "src/auth/cookie.rs", "status": "modified", "additions": 4, "deletions": 2},
    {"file": "tests/session.rs", "status": "added", "additions": 20, "deletions": 0}]},
  "notes": ["쿠키 이름은 바꾸지 않았습니다."],
  "details": ["cargo test: 11 passed", "cache cleared"]
})";

std::vector<TranscriptEntry> conversation() {
  const remote::json::Value answer = *remote::json::parse(kAnswer);
  std::vector<TranscriptEntry> entries;
  for (int i = 1; i <= kTurns; ++i) {
    TurnEntry t;
    t.text = "로그인 화면에서 세션이 끊기는 원인을 찾아 주세요 (" + std::to_string(i) + ")";
    t.created_by = "kim";
    t.state = i == kTurns ? "running" : "done";
    t.id = static_cast<uint64_t>(i);
    t.elapsed = std::chrono::milliseconds(48350);
    t.steps = {Step{"grep", "session_timeout src/"},     Step{"read", "src/auth/session.rs"},
               Step{"read", "src/auth/cookie.rs"},       Step{"kb_search", "세션 만료 정책"},
               Step{"sh", "cargo test -p auth session"}, Step{"said", kSaid}};
    if (i == kTurns)
      t.progress = LiveProgress{.phase = "text", .text = kSaid, .think_chars = 300};
    else
      t.answer = SharedJson(answer);
    entries.emplace_back(std::move(t));
  }
  return entries;
}

struct Frame {
  Theme theme = detect_theme([](std::string_view n) -> std::optional<std::string> {
    if (n == "COLORTERM") return "truecolor";
    if (n == "LANG") return "C.UTF-8";
    return std::nullopt;
  });
  RunStates runs;
  std::vector<TranscriptEntry> entries = conversation();
  ViewContext ctx(size_t width = kWidth) const {
    return ViewContext{theme,
                       runs,
                       "⠋",
                       "kim",
                       [](std::string_view id) { return "모델 " + std::string(id); },
                       width,
                       kTurns,
                       Instant{}};
  }
  // The running turn streams: its text differs from frame to frame.
  void stream(benchmark::State& state) {
    auto& live = std::get<TurnEntry>(entries.back());
    live.progress->text.resize(std::string_view(kSaid).size() - (state.iterations() % 7));
  }
};

void BM_TranscriptFull(benchmark::State& state) {
  Frame f;
  size_t lines = 0;
  for (auto _ : state) {
    f.stream(state);
    const auto out = view::transcript_lines(f.entries, f.ctx());
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TranscriptFull)->Unit(benchmark::kMillisecond);

void BM_TranscriptCached(benchmark::State& state) {
  Frame f;
  view::TranscriptCache cache;
  cache.lines(f.entries, f.ctx());
  size_t lines = 0;
  for (auto _ : state) {
    f.stream(state);
    const auto& out = cache.lines(f.entries, f.ctx());
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TranscriptCached)->Unit(benchmark::kMillisecond);

void BM_TranscriptCachedAfterResize(benchmark::State& state) {
  Frame f;
  view::TranscriptCache cache;
  size_t width = kWidth;
  for (auto _ : state) {
    width = width == kWidth ? kWidth - 1 : kWidth;
    benchmark::DoNotOptimize(cache.lines(f.entries, f.ctx(width)).data());
  }
}
BENCHMARK(BM_TranscriptCachedAfterResize)->Unit(benchmark::kMillisecond);

}  // namespace
