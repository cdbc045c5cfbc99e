// The content search over a real source tree beside ripgrep with the same
// pattern, the same files and sorted output (which keeps ripgrep on one
// thread, as the search is). The tree is a copy of /usr/include, or the
// folder named by ORVO_SEARCH_TREE; ripgrep is told to read hidden and
// ignored files, since the search does too. Each benchmark reports the
// number of hit lines; the ripgrep ratio is the search's time over rg's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/include_tree.h"
#include "runner/files/search.h"

namespace {

const bench::IncludeTree& tree() {
  return bench::include_tree();
}

double rg_seconds = 0;

const char* const kPatterns[] = {"EXPORT_SYMBOL", "static\\s+inline\\s+\\w+",
                                 "^#\\s*define\\s+[A-Z_]+_H\\b"};

void BM_Ripgrep(benchmark::State& state) {
  const std::string pattern = kPatterns[state.range(0)];
  const std::string cmd = "rg --no-config --hidden --no-ignore --sort path -n -e '" + pattern +
                          "' '" + tree().path + "' | wc -l";
  long hits = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr || std::fscanf(p, "%ld", &hits) != 1) state.SkipWithError("rg failed");
    if (p != nullptr) ::pclose(p);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  rg_seconds = total / static_cast<double>(state.iterations());
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_Search(benchmark::State& state) {
  const std::string pattern = kPatterns[state.range(0)];
  auto paths = orvo::files::workspace_paths(tree().path, "/nonexistent-store");
  if (!paths) {
    state.SkipWithError("no tree");
    return;
  }
  remote::wire::op::Search op{pattern, ".", std::nullopt, 1000000, 2000000000};
  size_t hits = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = orvo::files::search_files(*paths, op);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    hits = std::get<remote::wire::reply::Lines>(reply).lines.size();
  }
  state.counters["hits"] = static_cast<double>(hits);
  if (rg_seconds > 0)
    state.counters["ratio_to_rg"] = total / static_cast<double>(state.iterations()) / rg_seconds;
}

}  // namespace

// Ripgrep first for each pattern, so the ratio has its figure.
BENCHMARK(BM_Ripgrep)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ripgrep)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ripgrep)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
