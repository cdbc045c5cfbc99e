// The upload's collection of a real source tree (a copy of /usr/include, see
// include_tree.h), masked and hashed as for a transfer, beside its anchor:
// listing the same tree with `rg --files` plus masking the same bytes with
// mask_text, one file at a time. BM_Collect reports ratio_to_anchor, its time
// over the sum of the two others.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fd.h"
#include "bench/include_tree.h"
#include "folders/upload/collect.h"
#include "folders/upload/file_text.h"
#include "mask/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double rg_seconds = 0;
double mask_seconds = 0;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RgFiles(benchmark::State& state) {
  const std::string cmd = "rg --no-config --files '" + bench::include_tree().path + "' | wc -l";
  long files = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr || std::fscanf(p, "%ld", &files) != 1) state.SkipWithError("rg failed");
    if (p != nullptr) ::pclose(p);
    total += since(start);
  }
  rg_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
}

void BM_MaskSameBytes(benchmark::State& state) {
  std::vector<std::string> contents;
  uint64_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(bench::include_tree().path)) {
    if (!e.is_regular_file()) continue;
    const fdio::Fd fd(::open(e.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) continue;
    if (auto text = orvo::upload::read_held(fd.get(), e.file_size(), uint64_t{1} << 30)) {
      bytes += text->size();
      contents.push_back(std::move(*text));
    }
  }
  double total = 0;
  size_t masked = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const std::string& text : contents) masked += mask::mask_text(text).count;
    total += since(start);
  }
  mask_seconds = total / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(masked);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_Collect(benchmark::State& state) {
  orvo::upload::CollectOptions options;
  uint64_t files = 0, bytes = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto scan = orvo::upload::collect_files(bench::include_tree().path, options,
                                            orvo::upload::discard_entry);
    total += since(start);
    if (!scan) {
      state.SkipWithError("collection failed");
      return;
    }
    files = scan->files;
    bytes = scan->bytes;
  }
  state.counters["files"] = static_cast<double>(files);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  if (rg_seconds > 0 && mask_seconds > 0)
    state.counters["ratio_to_anchor"] =
        total / static_cast<double>(state.iterations()) / (rg_seconds + mask_seconds);
}

}  // namespace

// The anchor's two parts first, so the ratio has its figures.
BENCHMARK(BM_RgFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond)->UseRealTime();
