// A `read` of a 50 MB text file cut at the 8 MiB cap, beside its anchor: the
// first 8 MiB read as they are (as `head -c 8M` would) and passed through the
// masker. Both run in turn in each iteration; the counters give their mean
// times, the ratio (goal: at most 1.3) and the read's peak of heap memory in
// bytes allocated at once, over the cut size (goal: at most 3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/heap_count.h"
#include "bench/include_tree.h"
#include "mask/text.h"
#include "runner/files/read.h"

namespace {

constexpr uint64_t kCap = 0x800000;
constexpr size_t kFileSize = size_t{50} << 20;

// The work folder with "big.txt": the headers of the tree one after another
// until 50 MB.
struct BigFile {
  std::string folder;
  BigFile() {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "orvo-bench-read-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    folder = tmpl;
    std::ofstream out(folder + "/big.txt", std::ios::binary);
    size_t written = 0;
    while (written < kFileSize) {
      for (const auto& e : fs::recursive_directory_iterator(bench::include_tree().path)) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        out << text;
        written += text.size();
        if (written >= kFileSize) break;
      }
    }
  }
  ~BigFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const BigFile& big_file() {
  static const BigFile f;
  return f;
}

// The anchor: the first 8 MiB as they are, masked.
size_t head_and_mask(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes(kCap, '\0');
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return mask::mask_text(bytes).text.size();
}

void BM_ReadAtTheCap(benchmark::State& state) {
  const BigFile& f = big_file();
  auto paths = orvo::files::workspace_paths(f.folder, "/nonexistent-store");
  if (!paths) {
    state.SkipWithError("no folder");
    return;
  }
  const remote::wire::op::Read op{"big.txt", kCap};
  double anchor = 0, ours = 0;
  size_t peak = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(head_and_mask(f.folder + "/big.txt"));
    const auto t1 = std::chrono::steady_clock::now();
    const size_t before = bench::heap_now.load();
    bench::heap_peak = before;
    const auto reply = orvo::files::read_text(*paths, op);
    const auto t2 = std::chrono::steady_clock::now();
    peak = std::max(peak, bench::heap_peak.load() - before);
    const auto* text = std::get_if<remote::wire::reply::Text>(&reply);
    if (!text || !text->truncated) state.SkipWithError("the read was not cut");
    anchor += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["anchor_ms"] = anchor / n * 1e3;
  state.counters["read_ms"] = ours / n * 1e3;
  state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
  state.counters["peak_over_cut"] = static_cast<double>(peak) / static_cast<double>(kCap);
}

}  // namespace

BENCHMARK(BM_ReadAtTheCap)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
